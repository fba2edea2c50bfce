// Throughput of the text counter, the JSON outline parser and the CSV reader
// on generated inputs held in memory (the CSV reader on a file in /tmp).

#include "core/text_counts.h"
#include "formats/csv/csv_reader.h"
#include "formats/json/json_parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Length in bytes of each text and JSON input, 64 MiB; the CSV file stops at a quarter of it, 16
// MiB.
constexpr std::size_t SIZE = 64 * 1024 * 1024;

// Prose-like ASCII: words of 1 to 10 letters, spaces, a line every ~70 bytes.
std::string ascii_text(std::size_t size)
{
    // A fixed seed gives the same text on every run, so figures from two builds compare like with
    // like.
    std::mt19937 random(1);
    std::string text;
    // The last word starts below `size` and adds at most 10 letters and a separator, so the text
    // ends no more than 10 bytes over and never reallocates.
    text.reserve(size + 16);
    std::size_t line = 0;
    while (text.size() < size) {
        const auto word = 1 + random() % 10;
        text.append(word, static_cast<char>('a' + random() % 26));
        line += word + 1;
        // The count includes the separator. A line is at most 70 before its last word, which adds
        // 2 to 11, so lines take 71 to 81 bytes with their newline.
        if (line > 70) {
            text += '\n';
            line = 0;
        } else {
            text += ' ';
        }
    }
    return text;
}

// Mixed scripts: Latin, Cyrillic and CJK words with CR LF line ends.
std::string mixed_text(std::size_t size)
{
    const std::string words[] = {"naïve", "слово", "漢字かな", "plain", "emoji😀", "über"};
    std::mt19937 random(2);
    std::string text;
    text.reserve(size + 32);
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        text += random() % 8 == 0 ? "\r\n" : " ";
    }
    return text;
}

// Each iteration starts a new counter, so no state carries over from the pass before.
void count_text(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        tavrel::TextCounter counter;
        // The text goes in as 64 KiB pieces, the last one clipped by substr. Pieces are cut by
        // bytes alone, so in mixed text a character may begin in one call and end in the next.
        for (std::size_t at = 0; at < text.size(); at += 64 * 1024)
            counter.feed(std::string_view(text).substr(at, 64 * 1024));
        // Without this the compiler could drop a result nobody reads, and the counting with it.
        benchmark::DoNotOptimize(counter.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TextCountAscii(benchmark::State& state)
{
    // Static, because the library may call the function several times while it looks for an
    // iteration count; the text is generated once, outside the timed loop.
    static const std::string text = ascii_text(SIZE);
    count_text(state, text);
}

void BM_TextCountMixedScripts(benchmark::State& state)
{
    static const std::string text = mixed_text(SIZE);
    count_text(state, text);
}

// What a sparse file reads as: NUL bytes only.
void BM_TextCountNul(benchmark::State& state)
{
    static const std::string text(SIZE, '\0');
    count_text(state, text);
}

// Bytes that are never UTF-8 (0xFF) and random bytes: mostly ill-formed.
void BM_TextCountInvalidBytes(benchmark::State& state)
{
    static const std::string text(SIZE, '\xFF');
    count_text(state, text);
}

void BM_TextCountRandomBytes(benchmark::State& state)
{
    static const std::string text = [] {
        std::mt19937 random(3);
        std::string bytes(SIZE, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    }();
    count_text(state, text);
}

std::string json_records(std::size_t size)
{
    std::string text = "[";
    // The length is tested before a record is added, so the array always closes after a whole
    // record and ends slightly over `size`.
    for (int i = 0; text.size() < size; ++i) {
        if (i)
            text += ',';
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"item \\\"" + std::to_string(i) +
                "\\\"\",\"price\":" + std::to_string(i % 1000) + ".25,\"tags\":[\"a\",\"b\"],"
                "\"ok\":true,\"note\":null}";
    }
    return text + "]";
}

void BM_JsonOutline(benchmark::State& state)
{
    static const std::string text = json_records(SIZE);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::parse_json_outline(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CsvReadAll(benchmark::State& state)
{
    // Written once per process, before timing; the process id in the name keeps two runs at the
    // same time apart.
    static const std::string path = [] {
        const std::string name = "/tmp/tavrel_bench_" + std::to_string(::getpid()) + ".csv";
        std::ofstream out(name, std::ios::binary);
        std::string line;
        std::size_t written = 0;
        for (int i = 0; written < SIZE / 4; ++i) {
            line = std::to_string(i) + ",plain field,\"quoted, with comma\",\"say \"\"hi\"\"\",3.25\r\n";
            out << line;
            written += line.size();
        }
        return name;
    }();
    std::size_t bytes = 0;
    for (auto _ : state) {
        tavrel::CsvReader reader(path, tavrel::Utf8Mode::strict);
        std::vector<std::string> fields;
        // Reset on each pass, so after the loop it holds the bytes of one pass, which the line
        // below multiplies by the iterations. It counts the fields as returned plus one byte each,
        // not the file's length.
        bytes = 0;
        while (reader.next(fields))
            for (const auto& field : fields)
                bytes += field.size() + 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_TextCountAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCountMixedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCountNul)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCountInvalidBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextCountRandomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonOutline)->Unit(benchmark::kMillisecond);
// The fixed count spares the library its trial calls: the function deletes its file at the end,
// and the static path would not write it again.
BENCHMARK(BM_CsvReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
