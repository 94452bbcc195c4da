/*
 * Cuts a marked-up string into coloured runs in three steps: collect the well-formed tags, pair
 * them with a stack of open ones, then walk them again with a stack of colours. Unpaired tags are
 * skipped in the last step, so their characters stay in the surrounding run.
 */
#include "platform/ui/UIRichText.h"

#include <optional>

namespace {

constexpr std::string_view OPEN_PREFIX = "<color=";
constexpr std::string_view CLOSE_TAG = "</color>";

struct Tag {
    size_t Begin;
    size_t End;  // one past '>'
    bool Opening;
    UIColor Color;
    bool Matched = false;
};

// The tag starting at `at`, if a well-formed one does.
std::optional<Tag> ReadTag(std::string_view text, size_t at) {
    std::string_view rest = text.substr(at);
    if (rest.starts_with(CLOSE_TAG)) return Tag{at, at + CLOSE_TAG.size(), false, {}};
    if (!rest.starts_with(OPEN_PREFIX)) return std::nullopt;
    size_t close = rest.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    auto color = UIColor::FromHex(rest.substr(OPEN_PREFIX.size(), close - OPEN_PREFIX.size()));
    if (!color) return std::nullopt;
    return Tag{at, at + close + 1, true, *color};
}

void Append(std::vector<UITextRun>& runs, std::string_view text, const UIColor& color) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().Color == color)
        runs.back().Text += text;
    else
        runs.push_back({std::string(text), color});
}

}  // namespace

std::vector<UITextRun> UIRichText::Parse(std::string_view text, UIColor baseColor) {
    std::vector<Tag> tags;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (auto tag = ReadTag(text, at)) {
            tags.push_back(*tag);
            // The loop searches on from at + 1, which is then the tag's End: a closing tag at 5
            // ends at 13, so at becomes 12 and the search resumes at 13.
            at = tag->End - 1;
        }
    // Pair each closing tag with the nearest open one before it.
    std::vector<size_t> open;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].Opening) {
            open.push_back(i);
        } else if (!open.empty()) {
            tags[open.back()].Matched = true;
            tags[i].Matched = true;
            open.pop_back();
        }
    }

    std::vector<UITextRun> runs;
    std::vector<UIColor> colors{baseColor};
    size_t from = 0;
    for (const Tag& tag : tags) {
        // Each matched closing tag follows its own opening tag, so the pop below never removes the
        // base colour at the bottom of the stack.
        if (!tag.Matched) continue;
        Append(runs, text.substr(from, tag.Begin - from), colors.back());
        if (tag.Opening)
            colors.push_back(tag.Color);
        else
            colors.pop_back();
        from = tag.End;
    }
    // Text after the last matched tag, in the base colour because every matched tag is closed by
    // now.
    Append(runs, text.substr(from), colors.back());
    return runs;
}
