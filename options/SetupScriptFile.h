#pragma once

#include <QByteArray>
#include <QString>

// Writes a setup script file whole: into a new file in the same folder, each
// write, the flush to disk and the close checked, then renamed over `path`.
// On any failure the file that was there stays as it was. Only a regular
// file is replaced (no folder, link or device). Returns "" on success, else
// the reason.
QString WriteSetupScript(const QString& path, const QByteArray& bytes);
