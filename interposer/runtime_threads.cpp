// The threading functions that the static C++ run time and unwinder call
// inside an interposer library (libstdc++'s guard of function-local
// statics, libgcc's frame registration and emulated thread-local storage),
// in place of winpthread's.
//
// Hosts load and free a library like ours thousands of times, so an unload
// must give back everything the load took. winpthread does not: the first
// pthread_once of a thread (every load's first static initialisation, and
// on 32-bit the frame registration before DllMain) makes the thread one of
// its own, with a TLS slot taken for the process and an event and a copy
// of the thread's handle, which no unload returns; after about a thousand
// loads TlsAlloc fails and winpthread aborts the host. Its static mutexes
// and conditions take heap blocks, events and semaphores the same way.
// Here nothing outlives the image: locks and conditions are the platform's
// slim ones, which need no release, in records inside this image, and a
// key's TLS slot is freed when the host frees the library.
//
// Defined in an object of each library, these come before the linker
// searches libwinpthread.a, so its thread, mutex and condition parts are
// not linked. Should a later use need a function of those parts that is
// not here, the part comes in with its own definitions of these names and
// the link fails, rather than the leak coming back unseen.
#include <errno.h>
#include <pthread.h>
#include <windows.h>

namespace {

enum class MutexKind { Normal, ErrorCheck, Recursive };

struct MutexRecord {
  LONG taken;
  MutexKind kind;
  SRWLOCK lock;
  volatile DWORD owner;  // 0 while unlocked
  unsigned depth;        // a recursive mutex's locks beyond the first
};

struct ConditionRecord {
  LONG taken;
  CONDITION_VARIABLE variable;
};

// A key's record is taken (1) while its slot is being allocated, and ready
// (2) once its index and destructor are there to be read.
constexpr LONG kKeyReady = 2;

struct KeyRecord {
  LONG taken;
  DWORD index;
  void (*destructor)(void*);
};

// The run time uses five mutexes, one condition and one key; the rest is
// margin.
MutexRecord g_mutexes[32];
ConditionRecord g_conditions[8];
KeyRecord g_keys[8];

// How many times a thread's key destructors are run over, as POSIX allows
// for destructors that set values again.
constexpr int kDestructorRounds = 4;

template <typename Record, size_t N>
Record* TakeRecord(Record (&pool)[N]) {
  for (Record& record : pool) {
    if (InterlockedCompareExchange(&record.taken, 1, 0) == 0) return &record;
  }
  return nullptr;
}

// Static initialisers, as winpthread's header spells them; 0 too, the
// value a destroyed mutex has, as winpthread counts it.
bool IsMutexInitializer(intptr_t value) {
  return value >= GENERIC_RECURSIVE_INITIALIZER && value <= 0;
}
bool IsConditionInitializer(intptr_t value) { return value == GENERIC_INITIALIZER || value == 0; }

// The word holds an initialiser until the first use puts a record in it;
// of two threads doing that at once, the first record stays.
template <typename Record, size_t N, typename Init>
Record* RecordOf(intptr_t* word, Record (&pool)[N], bool (*isInitializer)(intptr_t), Init init) {
  const intptr_t value = *static_cast<volatile intptr_t*>(word);
  if (!isInitializer(value)) return reinterpret_cast<Record*>(value);
  Record* record = TakeRecord(pool);
  if (!record) return nullptr;
  init(*record, value);
  void* const seen = InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(word),
                                                       record, reinterpret_cast<void*>(value));
  if (seen == reinterpret_cast<void*>(value)) return record;
  InterlockedExchange(&record->taken, 0);
  return static_cast<Record*>(seen);
}

MutexRecord* MutexOf(pthread_mutex_t* mutex) {
  return RecordOf(mutex, g_mutexes, IsMutexInitializer, [](MutexRecord& record, intptr_t value) {
    record.kind = value == GENERIC_RECURSIVE_INITIALIZER    ? MutexKind::Recursive
                  : value == GENERIC_ERRORCHECK_INITIALIZER ? MutexKind::ErrorCheck
                                                            : MutexKind::Normal;
    InitializeSRWLock(&record.lock);
    record.owner = 0;
    record.depth = 0;
  });
}

ConditionRecord* ConditionOf(pthread_cond_t* condition) {
  return RecordOf(
      condition, g_conditions, IsConditionInitializer,
      [](ConditionRecord& record, intptr_t) { InitializeConditionVariable(&record.variable); });
}

KeyRecord* KeyOf(pthread_key_t key) {
  if (key >= sizeof g_keys / sizeof g_keys[0] || g_keys[key].taken != kKeyReady) return nullptr;
  return &g_keys[key];
}

void RunDestructors() {
  for (int round = 0; round < kDestructorRounds; ++round) {
    bool ran = false;
    for (KeyRecord& key : g_keys) {
      if (key.taken != kKeyReady || !key.destructor) continue;
      void* const value = TlsGetValue(key.index);
      if (!value) continue;
      TlsSetValue(key.index, nullptr);
      key.destructor(value);
      ran = true;
    }
    if (!ran) return;
  }
}

void NTAPI ThreadEvent(void*, DWORD reason, void* reserved) {
  if (reason == DLL_THREAD_DETACH) RunDestructors();
  // Freed by the host: this thread's values go, then the slots. At the
  // process's end the system takes everything back itself.
  if (reason != DLL_PROCESS_DETACH || reserved) return;
  RunDestructors();
  for (KeyRecord& key : g_keys) {
    if (key.taken != kKeyReady) continue;
    TlsFree(key.index);
    InterlockedExchange(&key.taken, 0);
  }
}

// pthread_once's states; 1 is winpthread's too.
constexpr LONG kOnceNotRun = 0;
constexpr LONG kOnceDone = 1;
constexpr LONG kOnceRunning = 2;
SRWLOCK g_onceLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_onceEnded = CONDITION_VARIABLE_INIT;

void EndOnce(pthread_once_t* once, LONG state) {
  AcquireSRWLockExclusive(&g_onceLock);
  InterlockedExchange(once, state);
  ReleaseSRWLockExclusive(&g_onceLock);
  WakeAllConditionVariable(&g_onceEnded);
}

}  // namespace

// The loader calls it at every thread's end and at the unload: in the
// callback list of the image's TLS directory, where winpthread's would be.
extern "C" {
__attribute__((section(".CRT$XLF"), used)) PIMAGE_TLS_CALLBACK zorva_runtime_threads_callback =
    ThreadEvent;
}

extern "C" {

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  if (!once || !function) return EINVAL;
  for (;;) {
    if (*static_cast<volatile LONG*>(once) == kOnceDone) return 0;
    if (InterlockedCompareExchange(once, kOnceRunning, kOnceNotRun) == kOnceNotRun) {
      // The function runs outside the lock, so that it may run other
      // once-functions itself.
      try {
        function();
      } catch (...) {
        EndOnce(once, kOnceNotRun);
        throw;
      }
      EndOnce(once, kOnceDone);
      return 0;
    }
    AcquireSRWLockExclusive(&g_onceLock);
    while (*static_cast<volatile LONG*>(once) == kOnceRunning)
      SleepConditionVariableSRW(&g_onceEnded, &g_onceLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_onceLock);
    // Done, or the function threw and this thread tries it again.
  }
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  intptr_t value = GENERIC_INITIALIZER;
  if (attributes) {
    // winpthread's attribute word: the type in bits 0-1, process-shared in bit 3.
    if ((*attributes >> 3) & PTHREAD_PROCESS_SHARED) return ENOSYS;
    switch (*attributes & 3) {
      case PTHREAD_MUTEX_ERRORCHECK: value = GENERIC_ERRORCHECK_INITIALIZER; break;
      case PTHREAD_MUTEX_RECURSIVE: value = GENERIC_RECURSIVE_INITIALIZER; break;
      default: break;
    }
  }
  *mutex = value;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  const intptr_t value = *mutex;
  if (IsMutexInitializer(value)) return 0;
  MutexRecord* const record = reinterpret_cast<MutexRecord*>(value);
  if (record->owner) return EBUSY;
  *mutex = 0;
  InterlockedExchange(&record->taken, 0);
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  MutexRecord* const record = MutexOf(mutex);
  if (!record) return ENOMEM;
  const DWORD self = GetCurrentThreadId();
  if (record->owner == self) {
    if (record->kind == MutexKind::Recursive) {
      ++record->depth;
      return 0;
    }
    if (record->kind == MutexKind::ErrorCheck) return EDEADLK;
  }
  AcquireSRWLockExclusive(&record->lock);
  record->owner = self;
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  MutexRecord* const record = MutexOf(mutex);
  if (!record) return ENOMEM;
  // Releasing a slim lock this thread does not hold raises an exception.
  if (record->owner != GetCurrentThreadId()) return EPERM;
  if (record->depth) {
    --record->depth;
    return 0;
  }
  record->owner = 0;
  ReleaseSRWLockExclusive(&record->lock);
  return 0;
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  ConditionRecord* const waitOn = ConditionOf(condition);
  MutexRecord* const record = MutexOf(mutex);
  if (!waitOn || !record) return ENOMEM;
  const DWORD self = GetCurrentThreadId();
  if (record->owner != self) return EPERM;
  // A recursive mutex is let go of whole while waiting (the guard of
  // statics waits on one), and taken back as deep as it was.
  const unsigned depth = record->depth;
  record->depth = 0;
  record->owner = 0;
  SleepConditionVariableSRW(&waitOn->variable, &record->lock, INFINITE, 0);
  record->owner = self;
  record->depth = depth;
  return 0;
}

int pthread_cond_broadcast(pthread_cond_t* condition) {
  ConditionRecord* const record = ConditionOf(condition);
  if (!record) return ENOMEM;
  WakeAllConditionVariable(&record->variable);
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  KeyRecord* const record = TakeRecord(g_keys);
  if (!record) return EAGAIN;
  record->index = TlsAlloc();
  if (record->index == TLS_OUT_OF_INDEXES) {
    InterlockedExchange(&record->taken, 0);
    return EAGAIN;
  }
  record->destructor = destructor;
  InterlockedExchange(&record->taken, kKeyReady);
  *key = static_cast<pthread_key_t>(record - g_keys);
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  KeyRecord* const record = KeyOf(key);
  if (!record) return nullptr;
  // TlsGetValue sets the last error, which the host's code may be about to read.
  const DWORD lastError = GetLastError();
  void* const value = TlsGetValue(record->index);
  SetLastError(lastError);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  KeyRecord* const record = KeyOf(key);
  if (!record) return EINVAL;
  return TlsSetValue(record->index, const_cast<void*>(value)) ? 0 : ENOMEM;
}

}  // extern "C"
