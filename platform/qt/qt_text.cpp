/*
 * Turns panel-file strings and numbers into the forms Qt widgets expect. Button and menu texts
 * have their "__" accelerator marks dropped or turned into Qt's "&" mnemonic, window titles get
 * "[*]" doubled, and semicolon-separated filters become file-dialog name filters and a default
 * suffix. Numeric values get a decimal count and the text form sent back to the model.
 * fileDialogFilters and defaultSuffix both start from filterPatterns, which splits, trims and
 * deduplicates the patterns. No function keeps state, so they may be called in any order.
 */
#include "platform/qt/qt_text.h"

#include <cmath>

namespace hlc::ui {

namespace {

// Qt reads a single "&" as a mnemonic marker and shows "&&" as one ampersand, so every ampersand
// is doubled.
QString escapeAmpersands(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

}  // namespace

QString buttonCaption(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Every "__" is removed before escaping, so "S__tart" shows as "Start" with no mnemonic.
    s.remove(QLatin1String("__"));
    return escapeAmpersands(s);
}

QString menuText(const std::string& text) {
    // Escaping runs first, so the one "&" inserted below is the only mnemonic Qt sees: "A&B__C"
    // becomes "A&&B__C" and then "A&&B&C".
    QString s = escapeAmpersands(QString::fromStdString(text));
    const qsizetype mark = s.indexOf(QLatin1String("__"));
    if (mark < 0) return s;
    QString rest = s.mid(mark + 2);
    // Marks after the first are dropped: "a__b__c" becomes "a&bc".
    rest.remove(QLatin1String("__"));
    // A mark at the very end has no character to underline.
    if (rest.isEmpty()) return s.left(mark);
    return s.left(mark) + QLatin1Char('&') + rest;
}

QString windowTitleText(const std::string& text) {
    QString s = QString::fromStdString(text);
    // Qt puts the modified marker where a title says "[*]", and shows a literal "[*]" for
    // "[*][*]".
    s.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    return s;
}

namespace {

// "*.csv; *.txt;*.csv" gives {"*.csv", "*.txt"}: parts are trimmed, "*.*" becomes "*", and only
// the first copy of a pattern is kept.
QStringList filterPatterns(const std::string& filter) {
    QStringList patterns;
    const QStringList parts =
        QString::fromStdString(filter).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString p : parts) {
        p = p.trimmed();
        // SkipEmptyParts splits before trimming, so a part of only spaces gets here and is
        // skipped.
        if (p.isEmpty()) continue;
        if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        if (!patterns.contains(p)) patterns << p;
    }
    return patterns;
}

}  // namespace

QStringList fileDialogFilters(const std::string& filter) {
    const QString all = QStringLiteral("All files (*)");
    const QStringList patterns = filterPatterns(filter);
    // An empty filter, or one that is only "*" or "*.*", yields just the catch-all, so it is not
    // listed twice.
    if (patterns.isEmpty() || patterns == QStringList{QStringLiteral("*")}) return {all};
    // "*.csv;*.txt" gives "*.csv, *.txt (*.csv *.txt)" and then "All files (*)".
    return {patterns.join(QLatin1String(", ")) + QLatin1String(" (") +
                patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
            all};
}

QStringList typeListFilters(const std::string& typeList, const std::string& filter,
                            QString* chosen) {
    QStringList out;
    const QString wanted = QString::fromStdString(filter).trimmed();
    for (const QString& part :
         QString::fromStdString(typeList).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype open = part.indexOf(QLatin1Char('('));
        const qsizetype close = part.lastIndexOf(QLatin1Char(')'));
        // This also skips a part with no ")" at all, since close is then -1.
        if (open < 0 || close < open) continue;
        const QString name = part.left(open).trimmed();
        QString pattern = part.mid(open + 1, close - open - 1).trimmed();
        // The pattern as written is kept for matching, so a filter of "*.*" still finds a type
        // listed as "*.*" after the shown pattern becomes "*".
        const QString given = pattern;
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        const QString entry = name + QLatin1String(" (") + pattern + QLatin1Char(')');
        out << entry;
        // Only the first match is taken, and a *chosen the caller passed non-empty is never
        // overwritten.
        if (chosen && chosen->isEmpty() && given == wanted) *chosen = entry;
    }
    // With no match the first entry is chosen; with no valid entry *chosen stays empty.
    if (chosen && chosen->isEmpty() && !out.isEmpty()) *chosen = out.first();
    return out;
}

QString defaultSuffix(const std::string& filter) {
    const QStringList patterns = filterPatterns(filter);
    if (patterns.isEmpty()) return {};
    const QString& p = patterns.first();
    // Needs "*." and at least one more character, so "*." or "data.csv" give no suffix.
    if (!p.startsWith(QLatin1String("*.")) || p.size() < 3) return {};
    const QString ext = p.mid(2);
    if (ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?'))) return {};
    return ext;
}

bool isIntegerType(DataType type) {
    return type == DataType::Int || type == DataType::UShort || type == DataType::UInt;
}

int decimalsFor(DataType type, double increment) {
    if (isIntegerType(type)) return 0;
    const double inc = std::fabs(increment);
    // Whole (or missing) increments still leave room for readings between steps.
    if (!(inc > 0) || !std::isfinite(inc) || std::fabs(inc - std::round(inc)) < 1e-9) return 2;
    double scaled = inc;
    // Scales by ten until the increment is whole within a relative tolerance: 0.25 gives 2.5, then
    // 25, so 2 decimals.
    for (int d = 1; d <= 6; ++d) {
        scaled *= 10.0;
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    // Increments finer than six places, such as 1e-7, are capped at 6 decimals.
    return 6;
}

std::string numberText(double value, DataType type) {
    if (isIntegerType(type)) {
        // llround rounds halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
        return QString::number(static_cast<qlonglong>(std::llround(value))).toStdString();
    }
    // 'g' drops trailing zeros and the point: 2.0 gives "2" and 0.1 gives "0.1".
    return QString::number(value, 'g', 15).toStdString();
}

QColor rgbColor(int rgb) {
    // Only the low 24 bits count: 0xFF8000 gives (255, 128, 0).
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace hlc::ui
