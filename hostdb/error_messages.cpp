/*
 * Turns a raw database error text into a Portuguese message for the user. A host message raised
 * with an ORA-20000 to ORA-20999 code is used first; otherwise the text is tried against an
 * ordered rule list, and the first matching rule gives the message. Where that message has a %1,
 * the first non-empty capture of the match is brought to SCHEMA.TABLE.COLUMN form and inserted in
 * parentheses.
 */
#include "error_messages.h"

#include <QRegularExpression>
#include <vector>

namespace hostdb {

namespace {

// One kind of error: the texts that reveal it (Oracle's and SQLite's) and
// the message for the user. A message with %1 takes the object the error
// names, when the text names one (" (TARCO_VEN.PEDIDO.DATA_PEDIDO)").
struct Rule {
    QRegularExpression pattern;
    QString message;
};

QRegularExpression caseless(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

const std::vector<Rule>& rules()
{
    // The first rule whose pattern matches anywhere in the text wins, so a text naming both a lost
    // connection and a constraint gets the connection message. Several patterns end with a bare
    // code alternative, which matches without capturing a name, so such texts get no object.
    static const std::vector<Rule> list = {
        {caseless(QStringLiteral("ORA-0(?:3113|3114|3135|1012|0028|2396)|ORA-12(?:170|514|541|543)"
                                 "|unable to open database file|disk I/O error|connection is not open")),
         QStringLiteral("A conexão com o banco de dados foi interrompida. Entre novamente no sistema; "
                        "se o problema continuar, procure o suporte.")},
        {caseless(QStringLiteral("ORA-000(?:54|60)|ORA-30006|database (?:table |schema )?is locked"
                                 "|database is busy")),
         QStringLiteral("O registro está sendo alterado por outro usuário. "
                        "Aguarde alguns instantes e tente novamente.")},
        {caseless(QStringLiteral("ORA-00001: unique constraint \\(([^)]*)\\)"
                                 "|(?:UNIQUE|PRIMARY KEY) constraint failed: ([^\\n]+)|ORA-00001")),
         QStringLiteral("Registro já cadastrado: já existe um registro com esta identificação%1.")},
        {caseless(QStringLiteral("ORA-02291: integrity constraint \\(([^)]*)\\)|ORA-02291")),
         QStringLiteral("Registro relacionado não cadastrado: informe um código que exista no cadastro%1.")},
        {caseless(QStringLiteral("ORA-02292: integrity constraint \\(([^)]*)\\)|ORA-02292")),
         QStringLiteral("Este registro não pode ser excluído ou alterado porque há outros registros "
                        "que dependem dele%1.")},
        {caseless(QStringLiteral("FOREIGN KEY constraint failed")),
         QStringLiteral("Operação não permitida: o registro faz referência a um cadastro inexistente "
                        "ou há outros registros que dependem dele.")},
        {caseless(QStringLiteral("ORA-0140[07]: cannot (?:insert|update) [^(]*\\(([^)]*)\\)"
                                 "|NOT NULL constraint failed: ([^\\n]+)|ORA-0140[07]")),
         QStringLiteral("Campo obrigatório não informado%1.")},
        {caseless(QStringLiteral("ORA-00942|no such table: ([^\\s]+)")),
         QStringLiteral("Tabela ou visão não encontrada no banco de dados%1. Procure o suporte.")},
        {caseless(QStringLiteral("ORA-01403|no data found")),
         QStringLiteral("Registro não encontrado. Ele pode ter sido excluído por outro usuário; "
                        "atualize a consulta e tente novamente.")},
    };
    return list;
}

// TARCO_VEN.PEDIDO.DATA_PEDIDO from "TARCO_VEN"."PEDIDO"."DATA_PEDIDO" or
// from the embedded engine's tarco_ven__pedido.data_pedido.
QString objectName(const QString& raw)
{
    QString name = raw.trimmed();
    name.remove(QLatin1Char('"'));
    // Example: "TARCO_VEN"."PEDIDO"."DATA_PEDIDO" loses its quotes, and
    // tarco_ven__pedido.data_pedido has its double underscore turned into a dot and is
    // upper-cased; both give TARCO_VEN.PEDIDO.DATA_PEDIDO.
    name.replace(QLatin1String("__"), QLatin1String("."));
    return name.toUpper();
}

QString firstCapture(const QRegularExpressionMatch& match)
{
    // A pattern with several alternatives has one group per alternative and only the one that
    // matched holds text, so the first non-empty group is the name; when none has text the result
    // is a null string.
    for (int group = 1; group <= match.lastCapturedIndex(); ++group) {
        if (!match.captured(group).isEmpty())
            return match.captured(group);
    }
    return QString();
}

// RAISE_APPLICATION_ERROR texts (ORA-20000 to ORA-20999) are the host's own
// messages for the user: the first line after the code.
QString applicationMessage(const QString& raw)
{
    static const QRegularExpression pattern(QStringLiteral("ORA-20\\d\\d\\d: *([^\\r\\n]*)"));
    const QRegularExpressionMatch match = pattern.match(raw);
    if (!match.hasMatch())
        return QString();
    const QString text = match.captured(1).trimmed();
    // An empty text after the code gives null, so the rule list is tried instead.
    return text.isEmpty() ? QString() : text;
}

} // namespace

QString readableErrorMessage(const QString& raw)
{
    if (raw.trimmed().isEmpty())
        return QString();
    const QString own = applicationMessage(raw);
    if (!own.isNull())
        return own;
    for (const Rule& rule : rules()) {
        const QRegularExpressionMatch match = rule.pattern.match(raw);
        if (!match.hasMatch())
            continue;
        if (!rule.message.contains(QLatin1String("%1")))
            return rule.message;
        const QString object = objectName(firstCapture(match));
        // Example: "NOT NULL constraint failed: tarco_ven__pedido.data_pedido" captures the
        // column, and %1 becomes " (TARCO_VEN.PEDIDO.DATA_PEDIDO)"; a bare ORA-01400 captures
        // nothing and %1 becomes empty.
        return rule.message.arg(object.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(object));
    }
    return QString();
}

} // namespace hostdb
