#include "settings/UrlPassword.h"

#include <QUrl>

bool UrlCarriesPassword(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // "user:@host" has an empty password, but the colon still says one was meant.
    return url.isValid() && (!url.password().isEmpty() || url.userInfo().contains(QLatin1Char(':')));
}
