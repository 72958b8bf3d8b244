// Many logs: listed under a folder in a fixed order, read by any number of
// workers, each result handed on in that order, a log that went away
// after the listing as its own error.
#include "tools/zorva-log/batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/zorva-log/jsonl.h"

namespace zorva::logview {
namespace {
namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("zorva_batch_test." + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.u8string();
  }
  std::string path() const { return path_.u8string(); }

 private:
  fs::path path_;
};

std::string log(int draws) {
  std::string text = "DllMain: ProcessAttach\r\n";
  for (int i = 0; i < draws; ++i)
    text += "ID3D11DeviceContext::Draw(3, 0)\r\nIDXGISwapChain::Present()\r\n";
  return text + "DllMain: ProcessDetach\r\n";
}

TEST(Batch, ListedInOrderAndReadByAnyNumberOfWorkers) {
  Folder folder;
  for (int i = 0; i < 40; ++i)
    folder.Write("m" + std::to_string(i % 3) + "/ZorvaD3D11_" + std::to_string(1000 + i) + ".log",
                 log(i));
  folder.Write("m0/ZorvaD3D11_1.txt", log(1));
  folder.Write("m0/other.log", log(1));
  const std::vector<Listed> listed = ListLogs({folder.path()});
  ASSERT_EQ(listed.size(), 40u);
  for (size_t i = 1; i < listed.size(); ++i) EXPECT_LT(listed[i - 1].path, listed[i].path);
  // One log goes away after the listing, another cannot be read as a file.
  const std::string gone = listed[5].path;
  fs::remove(fs::u8path(gone));
  std::vector<Listed> logs = listed;
  logs.insert(logs.begin() + 9, Listed{folder.path(), {}});
  std::string first;
  for (unsigned workers : {1u, 2u, 7u, 64u}) {
    SCOPED_TRACE(workers);
    BatchOptions options;
    options.workers = workers;
    std::vector<std::string> lines;
    ReadLogs(logs, options, [&](LogResult& r) { lines.push_back(SessionLine(r)); });
    ASSERT_EQ(lines.size(), logs.size());
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find("\"file\":"), std::string::npos);
      const bool failed = i == 5 || i == 9;
      EXPECT_EQ(lines[i].find("\"ok\":false") != std::string::npos, failed) << lines[i];
      all += lines[i];
    }
    EXPECT_NE(lines[5].find("\"error\":\"cannot be opened\""), std::string::npos) << lines[5];
    EXPECT_NE(lines[9].find("\"error\":\"cannot be "), std::string::npos) << lines[9];
    if (first.empty()) first = all;
    EXPECT_EQ(all, first);
  }
}

// A kept log rewritten at its normal end: what it kept, the lines it left
// out and the library's counts of the whole session, beside the kept
// lines' own figures; a plain log has none of them.
TEST(Batch, AKeptLogSaysWhatItKeptAndTheWholeSession) {
  Folder folder;
  const std::string kept =
      "DllMain: ProcessAttach\r\nD3D11CreateDevice()\r\n"
      "Log: kept the newest 16 MiB: 41977120 lines (1800000000 bytes) left out here\r\n"
      "Log: the whole session: 219880 frames, 3 failed presents, 2000000 draws, 7 dispatches, "
      "2 devices\r\n"
      "ID3D11DeviceContext::Draw(3, 0)\r\nIDXGISwapChain::Present()\r\n"
      "DllMain: ProcessDetach\r\n";
  const std::string paths[] = {folder.Write("ZorvaD3D11_00001.log", kept),
                               folder.Write("ZorvaD3D11_00002.log", log(2))};
  std::vector<std::string> lines;
  ReadLogs(ListLogs({folder.path()}), {}, [&](LogResult& r) { lines.push_back(SessionLine(r)); });
  ASSERT_EQ(lines.size(), 2u);
  for (const char* field :
       {"\"end\":\"detach\"", "\"kept\":true", "\"keptForm\":false", "\"keptMiB\":16",
        "\"keptLinesOverwritten\":41977120", "\"keptBytesOverwritten\":1800000000",
        "\"sessionFrames\":219880", "\"sessionDraws\":2000000", "\"sessionDispatches\":7",
        "\"sessionFailedPresents\":3", "\"sessionDevices\":2", "\"frames\":1", "\"draws\":1"}) {
    EXPECT_NE(lines[0].find(field), std::string::npos) << field << " in " << lines[0];
  }
  for (const char* field : {"\"kept\":false", "\"keptMiB\":null", "\"sessionFrames\":null"}) {
    EXPECT_NE(lines[1].find(field), std::string::npos) << field << " in " << lines[1];
  }
}

// A Direct3D 9 log with call lines records frames as a Direct3D 11 one
// does; one with its DllMain lines alone does not.
TEST(Batch, ADirect3D9LogWithCallsRecordsFrames) {
  Folder folder;
  const std::string calls =
      "DllMain: ProcessAttach\r\nDirect3DCreate9(32)\r\n"
      "IDirect3D9::CreateDevice(0, HAL, 0000000000010020, HARDWARE_VERTEXPROCESSING, "
      "Present{64x64, 1 buffers, X8R8G8B8 DISCARD, windowed, interval IMMEDIATE, depth none, "
      "0 samples, Flags=0x0}) -> 00000000001B0020\r\n"
      "IDirect3DDevice9::DrawPrimitive(TRIANGLELIST, 0, 1)\r\n"
      "IDirect3DDevice9::Present(00000000001B0020)\r\nDllMain: ProcessDetach\r\n";
  folder.Write("ZorvaD3D9_00001.log", calls);
  folder.Write("ZorvaD3D9_00002.log", "DllMain: ProcessAttach\r\nDllMain: ProcessDetach\r\n");
  std::vector<std::string> lines;
  ReadLogs(ListLogs({folder.path()}), {}, [&](LogResult& r) { lines.push_back(SessionLine(r)); });
  ASSERT_EQ(lines.size(), 2u);
  for (const char* field : {"\"recordsFrames\":true", "\"devices\":1", "\"frames\":1"}) {
    EXPECT_NE(lines[0].find(field), std::string::npos) << field << " in " << lines[0];
  }
  for (const char* field : {"\"recordsFrames\":false", "\"frames\":null"}) {
    EXPECT_NE(lines[1].find(field), std::string::npos) << field << " in " << lines[1];
  }
}

TEST(Batch, FolderThatCannotBeListedAndNamesOfLogs) {
  EXPECT_TRUE(IsLogName("ZorvaD3D11_00276.log"));
  EXPECT_TRUE(IsLogName("zorvad3d9_1.LOG"));
  EXPECT_FALSE(IsLogName("ZorvaD3D11_00276.log.txt"));
  EXPECT_FALSE(IsLogName("ZorvaD3D12_1.log"));
  EXPECT_FALSE(IsLogName("notes.log"));
  // A path that is no folder is listed as it is, to be read (and fail).
  const std::vector<Listed> listed = ListLogs({"no/such/ZorvaD3D11_1.log"});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].path, "no/such/ZorvaD3D11_1.log");
  EXPECT_TRUE(listed[0].error.empty());
}

}  // namespace
}  // namespace zorva::logview
