/*
 * Compiles a filter text into an SQL condition plus its bound values, by recursive descent with
 * one token of lookahead. advance() cuts the next token into m_tok; orExpr(), andExpr(), unary()
 * and comparison() call one another from the loosest binding to the tightest and return finished
 * SQL text. They share one params list and append to it in the order the placeholders are written,
 * so the two stay matched. These methods start with their first token already in m_tok and leave
 * the token after their part there. A failure throws, so no half-built condition gets out.
 */
#include "platform/db/filterparser.h"

#include "platform/db/errors.h"
#include "platform/db/store.h"

namespace odb {

namespace {

// Parentheses and NOTs nest by recursion, and NOTs nest in the SQL too,
// whose parser has a small stack of its own: past this depth a filter is
// refused instead of running either stack out.
constexpr int MaxNesting = 32;

enum class Tok { End, Field, Text, Number, Op, LParen, RParen, And, Or, Not };

struct Token {
    Tok kind;
    QString text;
};

// Good for one run(): reading moves m_pos forward and never back. The schema is kept by reference,
// so it must outlive the parser.
class Parser
{
public:
    Parser(const QString &text, const TableSchema &schema) : m_text(text), m_schema(schema)
    {
        advance();
    }

    SqlCondition run()
    {
        SqlCondition result;
        result.sql = orExpr(result.params);
        // Text left over after a complete expression is an error: in "A = 1 B = 2" the parse stops
        // at B, and the rest would otherwise be dropped silently.
        if (m_tok.kind != Tok::End)
            error(QStringLiteral("unexpected '%1'").arg(m_tok.text));
        return result;
    }

private:
    [[noreturn]] void error(const QString &why) const
    {
        throw EDBEngineError(InvalidRequest,
                             QStringLiteral("Cannot read the filter \"%1\": %2").arg(m_text, why));
    }

    // Skips blanks, reads one token and leaves m_pos just past it. At the end of the text it
    // yields End again however often it is called.
    void advance()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        if (m_pos >= m_text.size()) {
            m_tok = {Tok::End, QString()};
            return;
        }
        const QChar c = m_text[m_pos];
        // Brackets take the name whole, so it may hold blanks or be a reserved word: [NOT] is a
        // field while NOT is the operator.
        if (c == QLatin1Char('[')) {
            const int close = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
            if (close < 0)
                error(QStringLiteral("missing ']'"));
            m_tok = {Tok::Field, m_text.mid(m_pos + 1, close - m_pos - 1).trimmed()};
            m_pos = close + 1;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            int i = m_pos + 1;
            for (;;) {
                if (i >= m_text.size())
                    error(QStringLiteral("unterminated text"));
                if (m_text[i] == c) {
                    // A doubled quote stands for one: 'O''Brien' gives O'Brien. The other kind of
                    // quote needs no doubling, since only the opening character c ends the text.
                    if (i + 1 < m_text.size() && m_text[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += m_text[i++];
            }
            m_tok = {Tok::Text, value};
            m_pos = i + 1;
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.'))
                                   && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            int i = m_pos + 1;
            while (i < m_text.size() && (m_text[i].isDigit() || m_text[i] == QLatin1Char('.')))
                ++i;
            m_tok = {Tok::Number, m_text.mid(m_pos, i - m_pos)};
            m_pos = i;
        } else if (c == QLatin1Char('(')) {
            m_tok = {Tok::LParen, QStringLiteral("(")};
            ++m_pos;
        } else if (c == QLatin1Char(')')) {
            m_tok = {Tok::RParen, QStringLiteral(")")};
            ++m_pos;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            QString op(c);
            if (m_pos + 1 < m_text.size()) {
                const QChar n = m_text[m_pos + 1];
                if ((c == QLatin1Char('<') && (n == QLatin1Char('>') || n == QLatin1Char('=')))
                    || (c == QLatin1Char('>') && n == QLatin1Char('=')))
                    op += n;
            }
            m_tok = {Tok::Op, op};
            m_pos += op.size();
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int i = m_pos + 1;
            while (i < m_text.size() && (m_text[i].isLetterOrNumber() || m_text[i] == QLatin1Char('_')))
                ++i;
            const QString word = m_text.mid(m_pos, i - m_pos);
            m_pos = i;
            const QString upper = word.toUpper();
            if (upper == QLatin1String("AND"))
                m_tok = {Tok::And, word};
            else if (upper == QLatin1String("OR"))
                m_tok = {Tok::Or, word};
            else if (upper == QLatin1String("NOT"))
                m_tok = {Tok::Not, word};
            else
                m_tok = {Tok::Field, word};
        } else {
            error(QStringLiteral("unexpected '%1'").arg(c));
        }
    }

    // "A = 1 OR B = 2 AND C = 3" gives two terms here, the second already joined by andExpr(),
    // which is why AND binds tighter. A single term passes through without extra parentheses.
    QString orExpr(QVariantList &params)
    {
        // A chain stays flat in SQL, so a long one does not nest there.
        QStringList terms{andExpr(params)};
        while (m_tok.kind == Tok::Or) {
            advance();
            terms.append(andExpr(params));
        }
        return terms.size() == 1 ? terms.first()
                                 : QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
    }

    QString andExpr(QVariantList &params)
    {
        QStringList terms{unary(params)};
        while (m_tok.kind == Tok::And) {
            advance();
            terms.append(unary(params));
        }
        return terms.size() == 1 ? terms.first()
                                 : QLatin1Char('(') + terms.join(QLatin1String(" AND ")) + QLatin1Char(')');
    }

    QString unary(QVariantList &params)
    {
        if (m_tok.kind == Tok::Not) {
            advance();
            Nested nested(this);
            // NOT applies to the next unary only: "NOT A = 1 AND B = 2" negates just the first
            // comparison.
            return QStringLiteral("(NOT %1)").arg(unary(params));
        }
        if (m_tok.kind == Tok::LParen) {
            advance();
            Nested nested(this);
            const QString inner = orExpr(params);
            if (m_tok.kind != Tok::RParen)
                error(QStringLiteral("missing ')'"));
            advance();
            return inner;
        }
        return comparison(params);
    }

    // One level of NOT or parentheses for as long as it lives.
    class Nested
    {
    public:
        explicit Nested(Parser *parser) : m_parser(parser)
        {
            // When this throws, the destructor does not run and m_depth stays one too high; that
            // has no effect, as the exception abandons the whole parser.
            if (++m_parser->m_depth > MaxNesting)
                m_parser->error(QStringLiteral("it nests deeper than %1 levels").arg(MaxNesting));
        }
        ~Nested() { --m_parser->m_depth; }
        // A copy would lower m_depth twice for one level.
        Nested(const Nested &) = delete;
        Nested &operator=(const Nested &) = delete;

    private:
        Parser *m_parser;
    };

    // Either a column or a literal: column is an index into m_schema.columns and counts only when
    // isField is set; isNumber marks a literal that was written without quotes.
    struct Operand {
        bool isField = false;
        int column = -1;
        QVariant literal;
        bool isNumber = false;
    };

    Operand operand()
    {
        Operand op;
        if (m_tok.kind == Tok::Field) {
            op.isField = true;
            op.column = m_schema.columnIndex(m_tok.text);
            if (op.column < 0)
                error(QStringLiteral("the table has no field %1").arg(m_tok.text));
        } else if (m_tok.kind == Tok::Text) {
            op.literal = m_tok.text;
        } else if (m_tok.kind == Tok::Number) {
            // Kept as text until literalFor() knows the other side, so that 007 compared with a
            // String column stays "007".
            op.literal = m_tok.text;
            op.isNumber = true;
        } else {
            error(m_tok.kind == Tok::End ? QStringLiteral("the text ends too soon")
                                         : QStringLiteral("unexpected '%1'").arg(m_tok.text));
        }
        advance();
        return op;
    }

    // A literal compared with a column takes the column's type, so that the
    // comparison means the same as on the field's value.
    QVariant literalFor(const Operand &literal, const Operand &other) const
    {
        if (other.isField) {
            const ColumnInfo &column = m_schema.columns[other.column];
            // A String column takes the text as written: toFieldType() would turn '' into null,
            // and = against null is never true.
            if (column.type == FieldType::String)
                return literal.literal.toString();
            try {
                return toFieldType(literal.literal, column.type);
            } catch (const EDBEngineError &) {
                error(QStringLiteral("'%1' does not suit field %2")
                          .arg(literal.literal.toString(), column.name));
            }
        }
        // With two literals there is no column to set the type, so an unquoted number is bound as
        // a double.
        if (literal.isNumber)
            return QVariant(literal.literal.toString().toDouble());
        return literal.literal;
    }

    QString side(const Operand &op, const Operand &other, QVariantList &params) const
    {
        if (op.isField)
            return quoteIdentifier(m_schema.columns[op.column].name);
        params.append(literalFor(op, other));
        return QStringLiteral("?");
    }

    QString comparison(QVariantList &params)
    {
        const Operand left = operand();
        if (m_tok.kind != Tok::Op)
            error(QStringLiteral("a comparison operator is missing"));
        QString op = m_tok.text;
        advance();
        const Operand right = operand();
        // Left goes before right because params must follow the placeholders: "1 = 2" binds 1.0
        // and then 2.0.
        const QString l = side(left, right, params);
        const QString r = side(right, left, params);
        // An empty field differs from every value: "<>" is true for it.
        if (op == QLatin1String("<>"))
            return QStringLiteral("(%1 IS NOT %2)").arg(l, r);
        return QStringLiteral("(%1 %2 %3)").arg(l, op, r);
    }

    QString m_text;
    const TableSchema &m_schema;
    int m_pos = 0;
    int m_depth = 0;
    Token m_tok{Tok::End, QString()};
};

} // namespace

SqlCondition parseFilter(const QString &text, const TableSchema &schema)
{
    // Without this test a blank text would fail in operand() as ending too soon.
    if (text.trimmed().isEmpty())
        return SqlCondition();
    return Parser(text, schema).run();
}

} // namespace odb
