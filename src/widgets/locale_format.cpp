/*
 * Turns values into text and typed text back into values, using one shared locale and the number
 * symbols derived from it. Display goes through displayText with a mask, editing through editText
 * without one, and parseInput reads numbers with the same symbols that editText writes them with.
 * Dates ignore the locale and keep a fixed day/month/year pattern both ways.
 */
#include "widgets/locale_format.h"

#include <QRegularExpression>
#include <cmath>

namespace korva::widgets {

namespace {

struct LocaleState {
    QLocale locale{QLocale::Portuguese, QLocale::Brazil};
    // Must stay declared after locale: members initialise in declaration order, and this one reads
    // it.
    NumberSymbols symbols = symbolsOf(locale);

    static NumberSymbols symbolsOf(const QLocale &l)
    {
        return {l.groupSeparator().toStdString(), l.decimalPoint().toStdString(), l.negativeSign().toStdString()};
    }
};

LocaleState &state()
{
    static LocaleState s;
    return s;
}

QString twoDigits(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

}  // namespace

QLocale displayLocale()
{
    return state().locale;
}

void setDisplayLocale(const QLocale &locale)
{
    state().locale = locale;
    // The symbols are a cached copy, so they have to be refreshed together with the locale.
    state().symbols = LocaleState::symbolsOf(locale);
}

const NumberSymbols &displaySymbols()
{
    return state().symbols;
}

QString formatNumber(double value, std::string_view mask)
{
    return QString::fromStdString(formatNumberMask(value, mask, displaySymbols()));
}

QString formatNumber(double value, const QString &mask)
{
    return formatNumber(value, std::string_view(mask.toStdString()));
}

QString formatDateTime(data::DateTime value)
{
    int y, mo, d, h, mi, s, ms;
    value.toParts(y, mo, d, h, mi, s, ms);
    // 5 March 2024 reads 05/03/2024; a year below 1000 is padded to the four digits that parseDate
    // demands.
    QString text = twoDigits(d) + '/' + twoDigits(mo) + '/' + QString::number(y).rightJustified(4, QLatin1Char('0'));
    if (value.hasTime()) text += ' ' + twoDigits(h) + ':' + twoDigits(mi) + ':' + twoDigits(s);
    return text;
}

QString displayText(const data::Value &value, std::string_view mask)
{
    switch (value.type()) {
    case data::ValueType::Null: return {};
    case data::ValueType::Float:
    case data::ValueType::Integer: return formatNumber(value.toFloat(), mask);
    case data::ValueType::DateTime: return formatDateTime(value.toDateTime());
    case data::ValueType::Blob: return QStringLiteral("(BLOB)");
    case data::ValueType::Text: break;
    }
    return QString::fromStdString(value.toText());
}

QString editText(const data::Value &value)
{
    switch (value.type()) {
    case data::ValueType::Float:
    case data::ValueType::Integer:
        return QString::fromStdString(formatPlainNumber(value.toFloat(), displaySymbols()));
    default: return displayText(value);
    }
}

data::DateTime parseDate(const QString &text)
{
    // Day, month, a four-digit year, then an optional time whose seconds are optional too:
    // "5/3/2024 7:05" matches, "5/3/24" does not.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = pattern.match(text);
    if (m.hasMatch()) {
        const int d = m.captured(1).toInt(), mo = m.captured(2).toInt(), y = m.captured(3).toInt();
        // Groups that took no part in the match capture an empty string, which toInt() turns into
        // 0, so a bare date means midnight.
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
        // Round trip: 31/02 would otherwise roll into March.
        if (mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60 && s < 60) {
            try {
                const data::DateTime dt = data::DateTime::fromParts(y, mo, d, h, mi, s);
                int y2, mo2, d2, h2, mi2, s2, ms2;
                dt.toParts(y2, mo2, d2, h2, mi2, s2, ms2);
                if (y2 == y && mo2 == mo && d2 == d) return dt;
            } catch (const std::exception &) {
                // 31/02 and the like: refused below with the user's message.
            }
        }
    }
    throw InputError("'" + text.trimmed().toStdString() + "' não é uma data válida: informe no formato dd/mm/aaaa.");
}

data::Value parseInput(const QString &text, data::FieldType type)
{
    const QString t = text.trimmed();
    // Whitespace alone becomes null for text fields as well.
    if (t.isEmpty()) return data::Value();
    switch (type) {
    case data::FieldType::Float:
    case data::FieldType::Integer: {
        const auto n = parseLocaleNumber(t.toStdString(), displaySymbols());
        if (!n) throw InputError("'" + t.toStdString() + "' não é um número válido.");
        if (type == data::FieldType::Integer) {
            // A parsed 2.5 differs from its truncation 2 and is refused, while 2.0 is accepted as
            // 2.
            if (*n != std::trunc(*n)) throw InputError("'" + t.toStdString() + "' não é um número inteiro.");
            return data::Value(static_cast<std::int64_t>(*n));
        }
        return data::Value(*n);
    }
    case data::FieldType::DateTime: return data::Value(parseDate(t));
    // Text keeps its outer spaces: the untrimmed input is stored, and t served only the blank
    // test.
    default: return data::Value(text.toStdString());
    }
}

}  // namespace korva::widgets
