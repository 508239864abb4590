/*
 * Keeps a list of recipients and its joined text; Add and Remove change the list, then rebuild the
 * text.
 */
#include "options/Recipients.h"

#include "settings/FixedText.h"

namespace {
const QString kSeparator = QStringLiteral(", ");
}

Recipients Recipients::FromText(const QString& text) {
    Recipients r;
    r.text_ = TrimBlanks(text);
    // Splitting an empty string would give one empty entry instead of an empty list.
    if (!r.text_.isEmpty())
        r.list_ = r.text_.split(kSeparator);
    return r;
}

bool Recipients::Add(const QString& answer) {
    if (TrimBlanks(answer).isEmpty())
        return false;
    list_ << answer;
    Rebuild();
    return true;
}

void Recipients::Remove(int index) {
    if (index < 0 || index >= list_.size())
        return;
    list_.removeAt(index);
    Rebuild();
}

void Recipients::TakeDefaultWhenEmpty(const QString& defaultAddress) {
    // Calling Rebuild here would replace the default address with the joined list.
    if (text_.isEmpty())
        text_ = TrimBlanks(defaultAddress);
}

void Recipients::Rebuild() {
    text_ = list_.join(kSeparator);
}
