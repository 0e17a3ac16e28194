/*
 * Turns loosely typed variants and date text into the exact type a field holds, or into an invalid
 * QVariant, which stands for an empty field. toFieldType() branches on the target type and leaves
 * text dates to parseDate(), which tries the fast fixed-position reader first and the general
 * parser after it. Nothing keeps state between calls, and only the number types throw.
 */
#include "platform/db/fieldconversion.h"

#include "platform/db/errors.h"

#include <cmath>

namespace odb {

// Dates are stored as "yyyy-MM-dd"; read without the general parser, which
// costs more than the rest of a row.
QDate parseIsoDate(const char *text, int bytes)
{
    // The length is tested first, so text[4] and text[7] are not read from a shorter buffer.
    if (bytes != 10 || text[4] != '-' || text[7] != '-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9')
                return QDate();
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    // QDate rejects impossible days itself: "2023-02-30" passes the digit checks and still comes
    // back invalid.
    return QDate(parts[0], parts[1], parts[2]);
}

QDate parseDate(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    QDate d = parseIsoDate(latin.constData(), latin.size());
    if (!d.isValid())
        d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    return d;
}

QVariant toFieldType(const QVariant &value, FieldType type)
{
    if (!value.isValid())
        return QVariant();
    const int t = value.userType();
    switch (type) {
    case FieldType::String: {
        QString s;
        if (t == QMetaType::QDate)
            s = value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        else if (t == QMetaType::Bool)
            s = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else
            s = value.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    case FieldType::SmallInt:
    case FieldType::Integer: {
        if (t == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        const qlonglong lo = type == FieldType::SmallInt ? -32768 : INT32_MIN;
        const qlonglong hi = type == FieldType::SmallInt ? 32767 : INT32_MAX;
        // A double goes the checked way: Qt 5 converts any double to an
        // integer "successfully", whatever its size.
        bool ok = false;
        const bool isDouble = t == QMetaType::Double || t == QMetaType::Float;
        // For a double ok stays false, which sends it into the branch below. Text such as "3.7"
        // lands there too, because toLongLong() refuses it, and comes out as 4.
        const qlonglong n = isDouble ? 0 : value.toLongLong(&ok);
        if (!ok) {
            const double d = value.toDouble(&ok);
            if (!ok || std::isnan(d))
                throw EDBEngineError(InvalidRequest,
                                     QStringLiteral("'%1' is not a valid integer").arg(value.toString()));
            // Converting a double outside the int range is undefined; the
            // range is checked on the double itself (infinities included).
            if (d < double(lo) || d > double(hi))
                throw EDBEngineError(InvalidRequest,
                                     QStringLiteral("%1 is out of the field's range").arg(value.toString()));
            // The range test comes before the rounding, so 32767.4 is refused for a SmallInt
            // although it would round to 32767.
            return QVariant(int(qRound64(d)));
        }
        if (n < lo || n > hi)
            throw EDBEngineError(InvalidRequest,
                                 QStringLiteral("%1 is out of the field's range").arg(n));
        return QVariant(int(n));
    }
    case FieldType::Boolean:
        if (t == QMetaType::QString) {
            const QString s = value.toString().trimmed();
            if (s.isEmpty())
                return QVariant();
            // Other text, "yes" included, reads as false rather than throwing.
            return QVariant(s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || s == QLatin1String("1"));
        }
        return QVariant(value.toBool());
    case FieldType::Date: {
        QDate d = t == QMetaType::QDate ? value.toDate()
                  : t == QMetaType::QDateTime ? value.toDateTime().date()
                  : parseDate(value.toString());
        // Text that is no date gives an empty field, not an exception.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}

} // namespace odb
