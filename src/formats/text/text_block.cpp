#include "formats/text/text_block.h"

#include "core/text_counts.h"

namespace tavrel {

void text_block(FileContext& file, TagMap& tags)
{
    // Counted chunk by chunk as the bytes stream past: the counts are those
    // of the whole decoded text, without ever holding it. The same read
    // serves the text check.
    const TextCounts& counts = shared_text_reading(file).counts();
    tags.set("Text:LineCount", std::to_string(counts.lines));
    tags.set("Text:WordCount", std::to_string(counts.words));
    tags.set("Text:CharCount", std::to_string(counts.chars));
    tags.set("Text:Encoding", "UTF-8");
}

}  // namespace tavrel
