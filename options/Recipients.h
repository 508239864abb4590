#pragma once

#include <QString>
#include <QStringList>

// The recipients of the Notification page. They live twice: in the list and
// in the recipients text, which is normally the list joined by ", ". The text
// can also hold the default address while the list is empty: then it is the
// profile's recipient until an address is added.
class Recipients {
  public:
    // From the stored field, trimmed; split at every ", ".
    static Recipients FromText(const QString& text);

    const QStringList& List() const { return list_; }
    const QString& Text() const { return text_; }

    // An answer that is empty after trimming adds nothing; otherwise it is
    // appended as typed. True when it was added.
    bool Add(const QString& answer);
    // Removes the entry at `index` (nothing when there is none).
    void Remove(int index);
    // "Enable e-mail notification" checked: an empty text takes the trimmed
    // default address, the list stays as it is.
    void TakeDefaultWhenEmpty(const QString& defaultAddress);

  private:
    void Rebuild();

    QStringList list_;
    QString text_;
};
