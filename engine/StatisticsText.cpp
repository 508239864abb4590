#include "engine/StatisticsText.h"

#include <QLocale>

QString MsText(int32_t value) {
    return QString::number(value) + QStringLiteral(" ms");
}

QString AverageText(double value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 2);
    // "0.0#": the second decimal only when it is not a zero.
    if (text.endsWith(locale.zeroDigit()))
        text.chop(locale.zeroDigit().size());
    return text + QStringLiteral(" ms");
}
