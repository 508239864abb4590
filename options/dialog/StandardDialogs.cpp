/*
 * Runs Qt's own file, colour and text dialogs and turns each outcome into a plain return value. An
 * empty path or an empty optional tells the caller that there is nothing to apply.
 */
#include "options/dialog/StandardDialogs.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include "options/dialog/BgrColor.h"
#include "periphery/DialogMessages.h"

QString ChooseMessageDataFile(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent, QStringLiteral("Open File"), startFolder,
                       QStringLiteral("All Files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    // AnyFile accepts a name that does not exist yet. ExistingFile would refuse it inside the
    // dialog, and the question below would never be asked.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // No to the question returns to the dialog, to choose another file.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        const QString path = dialog.selectedFiles().constFirst();
        if (QFileInfo::exists(path))
            return path;
        if (!DialogMessages::AskYesNo(
                parent, QStringLiteral("Open File"),
                QStringLiteral("%1\nThis file does not exist.\nCreate the file?").arg(path)))
            continue;
        // NewOnly makes the open fail if the file has appeared since the check above, so existing
        // content is not truncated. A failure ends the choice with an empty path, unlike No, which
        // shows the dialog again.
        QFile created(path);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            DialogMessages::Inform(parent, QStringLiteral("%1 could not be created: %2")
                                               .arg(path, created.errorString()));
            return QString();
        }
        created.close();
        return path;
    }
}

// getColor reports a cancel as an invalid colour, which must be caught before the conversion, as
// it would otherwise yield a number that looks like a choice.
std::optional<int32_t> ChooseColor(QWidget* parent, int32_t current) {
    const QColor chosen = QColorDialog::getColor(ToQColor(current), parent, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return std::nullopt;
    return ToBgr(chosen);
}

// An accepted but empty box returns an empty string, which differs from the nullopt of a cancel.
std::optional<QString> AskText(QWidget* parent, const QString& prompt) {
    QInputDialog input(parent);
    input.setWindowTitle(DialogMessages::ProgramTitle());
    input.setLabelText(prompt);
    input.setInputMode(QInputDialog::TextInput);
    if (input.exec() != QDialog::Accepted)
        return std::nullopt;
    return input.textValue();
}
