#pragma once

#include <QString>

// True when `text` is a URL whose user information holds a password
// ("amqp://user:secret@host"): such a URL is never used nor stored.
bool UrlCarriesPassword(const QString& text);
