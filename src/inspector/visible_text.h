#pragma once

#include <QString>

namespace tavrel {

// True for the characters that reorder or hide text around them: the
// embedding and override marks U+202A-U+202E, the isolates U+2066-U+2069,
// the zero-width and direction marks U+200B-U+200F and the Arabic letter
// mark U+061C.
bool is_hidden_control(char32_t code_point);

// `text` with every such character written out as "⟨U+202E⟩", so that a file
// name shows what it really holds. For display only.
QString visible_controls(const QString& text);

// JSON text with every such character written as a "\u202e" escape: still
// the same JSON, and nothing in it hides or turns text around.
QString json_with_visible_controls(const QString& json);

}  // namespace tavrel
