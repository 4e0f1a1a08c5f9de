/*
 * Helper queries on the host's database, each run through its own Query on the Data_Base alias.
 * They look up a company's name, its logo and the current company, fetch a single field from any
 * table, and read the server's time. LeParametrosSessao both reads and deletes the session's *BDE*
 * rows. A logo that cannot be fetched or decoded yields no picture instead of an error.
 */
#include "tarco.h"

#include "logo_bitmap.h"
#include "platform/core/variant.h"
#include "platform/db/query.h"

#include <QStringList>

using platform::db::Query;

namespace {

const QString kAlias = QStringLiteral("Data_Base");

QString upperAsciiOnly(QString text)
{
    // Only a to z are upper-cased; accented letters keep their case. For example, "Açúcar Ltda"
    // becomes "AçúCAR LTDA".
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return text;
}

} // namespace

QString NomeDaEmpresa(double CodigoEmpresa)
{
    // A zero or negative code means every company, and no query is run.
    if (CodigoEmpresa <= 0)
        return QStringLiteral("<Todas>");
    Query query(kAlias);
    query.setSqlText(QStringLiteral("select RAZAO_SOCIAL NOME from TARCO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    query.paramByName(QStringLiteral("empresa")).setAsFloat(CodigoEmpresa);
    query.open();
    // No matching row gives an empty name.
    const QString name = query.isEmpty() ? QString() : query.fieldByName(QStringLiteral("NOME")).asString();
    query.close();
    return upperAsciiOnly(name);
}

std::unique_ptr<QImage> LogotipoEmpresa()
{
    try {
        Query query(kAlias);
        query.setSql({QStringLiteral("SELECT LOGOTIPO FROM TARCO_FIS.EMPRESA"),
                      QStringLiteral(" WHERE CODIGO_EMPRESA = TARCO.PKG_TARCO.GET_EMPRESA")});
        query.open();
        if (query.isEmpty() || query.fieldByName(QStringLiteral("LOGOTIPO")).isNull())
            return nullptr;
        // Bytes that are not a complete, uncompressed bitmap give nullopt, and so no logo.
        std::optional<QImage> image = decodeLogoBitmap(query.fieldByName(QStringLiteral("LOGOTIPO")).asBytes());
        return image ? std::make_unique<QImage>(std::move(*image)) : nullptr;
    } catch (...) {
        return nullptr; // a logo never stops a report
    }
}

QVariant BuscaCampo(const QString& Tabela, const QString& Campo, const QString& Chave, const QString& Condicao,
                    const QVariant& Valor)
{
    Query query(QStringLiteral("data_base"));
    query.clearSql();
    QStringList lines{QStringLiteral("SELECT ") + Campo + QStringLiteral(" FROM ") + Tabela + QStringLiteral(" WHERE ")
                      + Chave + QStringLiteral(" = :1")};
    // An empty condition adds nothing; otherwise the condition is wrapped in parentheses and
    // joined with AND.
    if (!Condicao.isEmpty())
        lines << QStringLiteral("AND (") + Condicao + QStringLiteral(")");
    query.setSql(lines);
    // The key value is always bound as a string, whatever its type.
    query.paramByName(QStringLiteral("1")).setAsString(platform::varToStr(Valor));
    query.open();
    // The result is the first column of the first row, or a null QVariant when no row matches.
    return query.isEmpty() ? QVariant() : query.field(0).asVariant();
}

QVariant EmpresaAtual()
{
    Query query(kAlias);
    query.setSqlText(QStringLiteral("select TARCO.PKG_TARCO.Get_Empresa EMPRESA from dual"));
    query.open();
    return QVariant::fromValue<int>(int(query.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

platform::TDateTime DataHoraServidor()
{
    Query query(kAlias);
    query.setSqlText(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    query.open();
    const platform::TDateTime now = query.fieldByName(QStringLiteral("Data")).asDateTime();
    query.close();
    return now;
}

void LeParametrosSessao(QString& text)
{
    Query query(QStringLiteral("data_base"));
    // Rows are taken in n_value order. A row named "*BDE*USER NAME" with c_value "X" becomes "USER
    // NAME=X", and every line, including the last, ends in CRLF.
    query.setSqlText(QStringLiteral("select * from tarco.tarco_session where name like '*BDE*%' order by n_value"));
    query.open();
    QStringList lines;
    while (!query.eof()) {
        QString name = query.fieldByName(QStringLiteral("name")).asString();
        name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        lines << name + QLatin1Char('=') + query.fieldByName(QStringLiteral("c_value")).asString();
        query.next();
    }
    QString result;
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");

    // Deleting the rows after reading means each call consumes them. text is assigned only after
    // the delete succeeds, so a failure leaves it unchanged.
    query.setSqlText(QStringLiteral("delete tarco.tarco_session where name like '*BDE*%'"));
    query.execSql();
    text = result;
}
