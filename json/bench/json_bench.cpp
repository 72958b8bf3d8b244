// Parse-and-destroy throughput of zorva::json beside nlohmann::json and
// RapidJSON's DOM, on the same generated documents. A benchmark, not a test:
// it prints figures and the ratios between the libraries.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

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

std::string nestedDocument(size_t targetBytes) {
  Generator g;
  std::string out = "{";
  for (int i = 0; out.size() < targetBytes; ++i) {
    out += (i ? ",\"item" : "\"item") + std::to_string(i) + "\":";
    appendRecord(g, out, 1);
  }
  out += "}";
  return out;
}

struct Document {
  const char* name;
  std::string text;
};

const std::vector<Document>& documents() {
  static const std::vector<Document> docs = {
      {"settings", settingsDocument()},
      {"nested_1MB", nestedDocument(1 << 20)},
  };
  return docs;
}

void zorvaParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    zorva::json::Value* root = nullptr;
    if (!zorva::json::parseValue(text.c_str(), root, 0)) state.SkipWithError("zorva: parse failed");
    benchmark::DoNotOptimize(root);
    delete root;
  }
}

void nlohmannParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
}

void rapidjsonParse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) state.SkipWithError("rapidjson: parse failed");
    benchmark::DoNotOptimize(doc);
  }
}

const struct {
  const char* name;
  void (*run)(benchmark::State&, const std::string&);
} kLibraries[] = {
    {"zorva", zorvaParse},
    {"nlohmann", nlohmannParse},
    {"rapidjson", rapidjsonParse},
};

// Keeps each benchmark's median throughput (over the repetitions) so that
// the ratios can be printed at the end; a single figure is too noisy on a
// shared machine, where allocation-heavy runs vary by tens of percent.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((!single && !median) || run.error_occurred) continue;
      megabytesPerSecond[run.run_name.function_name] =
          run.counters.at("bytes_per_second").value / 1e6;
    }
  }
  std::map<std::string, double> megabytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
  for (const Document& doc : documents()) {
    for (const auto& lib : kLibraries) {
      const std::string name = std::string(doc.name) + "/" + lib.name;
      auto run = lib.run;
      const std::string* text = &doc.text;
      benchmark::RegisterBenchmark(name.c_str(), [run, text](benchmark::State& state) {
        run(state, *text);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
        state.counters["doc_bytes"] = static_cast<double>(text->size());
      });
    }
  }
  // Five repetitions unless told otherwise; the ratios use the medians.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) {
    repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  }
  if (!repetitionsGiven) {
    args.push_back(repetitions.data());
    args.push_back(aggregatesOnly.data());
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-12s %10s %14s %15s %14s %15s\n", "document", "bytes", "zorva MB/s",
              "nlohmann MB/s", "zorva/nlohmann", "zorva/rapidjson");
  for (const Document& doc : documents()) {
    auto rate = [&](const char* lib) {
      auto it = reporter.megabytesPerSecond.find(std::string(doc.name) + "/" + lib);
      return it == reporter.megabytesPerSecond.end() ? 0.0 : it->second;
    };
    const double zorva = rate("zorva"), nlohmann = rate("nlohmann"), rapid = rate("rapidjson");
    if (zorva == 0 || nlohmann == 0 || rapid == 0) continue;  // filtered out
    std::printf("%-12s %10zu %14.1f %15.1f %13.2fx %14.2fx\n", doc.name, doc.text.size(), zorva,
                nlohmann, zorva / nlohmann, zorva / rapid);
  }
  benchmark::Shutdown();
  return 0;
}
