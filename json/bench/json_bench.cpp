// Parse-and-destroy speed of zorva::json against nlohmann::json and
// RapidJSON's DOM, on the same generated documents of several shapes, timed
// interleaved (see bench/compare.h). A benchmark, not a test: it prints one
// line per document and peer, the ratio of the speeds (above 1: zorva is
// faster). Builds natively and for Windows (the peers are header-only).
//   json_bench [quick]
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/compare.h"
#include "json/json.h"

namespace {

using namespace zorva::bench;

// Deterministic so that every run and every library sees the same bytes.
class Generator {
 public:
  std::string word() {
    static const char* const kWords[] = {"texture", "swap", "chain",  "device", "context",
                                         "shader",  "view", "buffer", "format", "present"};
    std::string w = kWords[next() % 10];
    if (next() % 4 == 0) w += "\\\\path\\\\to\\\\file.dll";
    return w;
  }
  int32_t integer() { return static_cast<int32_t>(next() % 2000001) - 1000000; }
  bool boolean() { return next() % 2 == 0; }
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }

 private:
  uint64_t state_ = 42;
};

void appendRecord(Generator& g, std::string& out, int depth) {
  out += "{\"id\":" + std::to_string(g.integer());
  out += ",\"name\":\"" + g.word() + "\"";
  out += ",\"enabled\":";
  out += g.boolean() ? "true" : "false";
  out += ",\"tags\":[";
  for (int i = 0, n = 2 + g.next() % 5; i < n; ++i) out += (i ? ",\"" : "\"") + g.word() + "\"";
  out += "],\"sizes\":[";
  for (int i = 0, n = 2 + g.next() % 6; i < n; ++i)
    out += (i ? "," : "") + std::to_string(g.integer());
  out += "]";
  if (depth < 7) {  // the deepest value stays within the parser's nesting limit
    out += ",\"children\":[";
    for (int i = 0, n = depth < 2 ? 3 : static_cast<int>(g.next() % 3); i < n; ++i) {
      if (i) out += ",";
      appendRecord(g, out, depth + 2);
    }
    out += "]";
  }
  out += "}";
}

std::string settingsDocument() {
  return R"({
	"Cloud": {
		"Mode": "Logging",
		"Vessor": {
			"D3D11": "C:\\Program Files\\Vessor\\vessor11.dll",
			"D3D9": "C:\\Program Files\\Vessor\\vessor9.dll"
		}
	}
})";
}

std::string recordsDocument(size_t targetBytes) {
  Generator g;
  std::string out = "{";
  for (int i = 0; out.size() < targetBytes; ++i) {
    out += (i ? ",\"item" : "\"item") + std::to_string(i) + "\":";
    appendRecord(g, out, 1);
  }
  out += "}";
  return out;
}

std::string numbersDocument(size_t targetBytes) {
  Generator g;
  std::string out = "[";
  for (int i = 0; out.size() < targetBytes; ++i)
    out += (i ? "," : "") + std::to_string(g.integer());
  return out + "]";
}

// Strings with the escapes all three read alike (\n, \t, \\, \").
std::string stringsDocument(size_t targetBytes) {
  Generator g;
  static const char* const kEscapes[] = {"\\n", "\\t", "\\\\", "\\\""};
  std::string out = "[";
  for (int i = 0; out.size() < targetBytes; ++i) {
    out += i ? ",\"" : "\"";
    for (int w = 0, n = 1 + g.next() % 6; w < n; ++w) {
      out += g.word();
      out += g.next() % 3 == 0 ? kEscapes[g.next() % 4] : " ";
    }
    out += "\"";
  }
  return out + "]";
}

// One object with many members.
std::string wideDocument(size_t targetBytes) {
  Generator g;
  std::string out = "{";
  for (int i = 0; out.size() < targetBytes; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "%s\"member%06d\":", i ? "," : "", i);
    out += key;
    out += i % 2 ? std::to_string(g.integer()) : "\"" + g.word() + "\"";
  }
  return out + "}";
}

// A value at `depth` that goes on as deep as the parser allows (a container
// at depth 9 may only be empty), objects and arrays taking turns.
std::string nestedValue(int depth) {
  const bool object = depth % 2 == 1;
  if (depth == 9) return object ? "{}" : "[]";
  return object ? "{\"k\":" + nestedValue(depth + 1) + "}" : "[" + nestedValue(depth + 1) + "]";
}

std::string deepDocument(size_t targetBytes) {
  const std::string item = nestedValue(1);
  std::string out = "[";
  for (int i = 0; out.size() < targetBytes; ++i) out += (i ? "," : "") + item;
  return out + "]";
}

struct Document {
  const char* name;
  std::string text;
};

const std::vector<Document>& documents() {
  static const std::vector<Document> docs = {
      {"settings", settingsDocument()},          {"numbers", numbersDocument(256 << 10)},
      {"strings", stringsDocument(256 << 10)},   {"wide object", wideDocument(256 << 10)},
      {"deep nesting", deepDocument(256 << 10)}, {"records", recordsDocument(1 << 20)},
  };
  return docs;
}

bool zorvaParse(const std::string& text) {
  zorva::json::Value* root = nullptr;
  const bool ok = zorva::json::parseValue(text.c_str(), root, 0);
  delete root;
  return ok;
}

bool nlohmannParse(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  return !doc.is_discarded();
}

bool rapidjsonParse(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  return !doc.HasParseError();
}

using Parser = bool (*)(const std::string&);

// One loop for every library. Megabytes per second over `times` parses.
__attribute__((noipa)) double MegabytesPerSecond(Parser parse, const std::string& text, int times) {
  const double start = Now();
  for (int i = 0; i < times; ++i) parse(text);
  return static_cast<double>(text.size()) * times / (Now() - start) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
  const int rounds = quick ? 3 : 31;
  const double roundSeconds = quick ? 0.0002 : 0.004;
  const Parser parsers[] = {zorvaParse, nlohmannParse, rapidjsonParse};
  static const char* const kNames[] = {"zorva", "nlohmann", "rapidjson"};
  PrintHeader();
  for (const Document& doc : documents()) {
    for (int i = 0; i < 3; ++i) {
      if (!parsers[i](doc.text)) {
        std::printf("json %s: %s rejects it\n", doc.name, kNames[i]);
        return 1;
      }
    }
    // As many parses per round as take the slowest peer about roundSeconds.
    double slowest = 1e-9;
    for (const Parser parse : parsers) {
      const double start = Now();
      parse(doc.text);
      slowest = std::max(slowest, Now() - start);
    }
    const int times = std::max(1, static_cast<int>(roundSeconds / slowest));
    const auto t =
        Interleave(rounds, {
                               [&] { return MegabytesPerSecond(parsers[0], doc.text, times); },
                               [&] { return MegabytesPerSecond(parsers[1], doc.text, times); },
                               [&] { return MegabytesPerSecond(parsers[2], doc.text, times); },
                           });
    for (int peer = 1; peer < 3; ++peer) {
      char name[80];
      std::snprintf(name, sizeof name, "json %s (%zu bytes): zorva / %s speed", doc.name,
                    doc.text.size(), kNames[peer]);
      PrintRow(name, RatioOf(t[0], t[peer]), "-",
               Pair(Quartiles(t[0]).median, Quartiles(t[peer]).median, "MB/s"));
    }
  }
  return 0;
}
