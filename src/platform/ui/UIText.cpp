/*
 * Keeps the coloured runs in step with the content, the base colour and the rich-text switch: each
 * setter stores its value, then rebuilds the runs through Parse, since the base colour is copied
 * into them.
 */
#include "platform/ui/UIText.h"

void UIText::SetContent(std::string content) {
    content_ = std::move(content);
    Parse();
}

void UIText::SetColor(UIColor color) {
    color_ = UIColor::Clamped(color.R, color.G, color.B, color.A);
    Parse();
}

void UIText::SetAlpha(float alpha) { SetColor({color_.R, color_.G, color_.B, alpha}); }

void UIText::SetRichText(bool on) {
    richText_ = on;
    Parse();
}

std::string UIText::ShownText() const {
    std::string shown;
    for (const UITextRun& run : runs_) shown += run.Text;
    return shown;
}

void UIText::Parse() {
    runs_.clear();
    if (richText_)
        runs_ = UIRichText::Parse(content_, color_);
    else if (!content_.empty())
        runs_.push_back({content_, color_});
}
