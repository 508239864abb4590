#pragma once

#include <algorithm>

#include <QString>

// Removes leading and trailing blanks (blanks only, not other white space),
// as every reader of a fixed-width field does.
inline QString TrimBlanks(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// A text field of exactly N characters: assignment cuts a longer value (at
// a code-point boundary) and fills a shorter one with blanks; readers use
// trimmed(), which removes
// leading and trailing blanks (blanks only, not other white space).
template <int N>
class FixedText {
  public:
    static constexpr int width = N;

    FixedText() : text_(N, QLatin1Char(' ')) {}
    FixedText(const QString& value) { assign(value); }  // NOLINT: implicit by design
    FixedText(const char* value) { assign(QString::fromUtf8(value)); }  // NOLINT

    FixedText& operator=(const QString& value) {
        assign(value);
        return *this;
    }
    FixedText& operator=(const char* value) {
        assign(QString::fromUtf8(value));
        return *this;
    }

    // The field at its full width, blanks included (what the store keeps).
    const QString& full() const { return text_; }

    QString trimmed() const { return TrimBlanks(text_); }

    bool operator==(const FixedText& other) const = default;

  private:
    void assign(const QString& value) {
        // Widths count UTF-16 units; a cut between the two halves of a
        // surrogate pair would leave half a character, so it goes before.
        qsizetype keep = std::min<qsizetype>(value.size(), N);
        if (keep < value.size() && keep > 0 && value.at(keep - 1).isHighSurrogate() &&
            value.at(keep).isLowSurrogate())
            --keep;
        text_ = value.left(keep);
        if (text_.size() < N)
            text_.append(QString(N - text_.size(), QLatin1Char(' ')));
    }

    QString text_;
};
