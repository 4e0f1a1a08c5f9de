// The Oracle dialect: the translator's rewrites for each engine, its
// refusals, and the library's own statements translated and run on a small
// fixture with the Oracle compatibility functions, on the embedded engine
// and, when a server is configured (VEN111_PG_CONNINFO), on PostgreSQL.

#include "common/pg_server.h"
#include "common/test_classes.h"

#include "hostdb/postgres_database.h"
#include "platform/db/catalog.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "platform/db/engine.h"
#include "platform/db/postgres_engine.h"
#include "platform/db/sqlite_engine.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QtTest>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

using namespace platform::db;
using dialect::Target;
using dialect::Translation;
using dialect::Translator;
using Kind = Translation::Kind;

namespace {

// Turns a translation kind into its name, so a failing QCOMPARE prints a readable word instead of
// a bare enum value; the tests compare kindName on both sides for this reason.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Select: return QStringLiteral("Select");
    case Kind::Command: return QStringLiteral("Command");
    case Kind::Block: return QStringLiteral("Block");
    case Kind::None: return QStringLiteral("None");
    }
    // Reached only for a value outside the four listed kinds, which can happen when a data row's
    // int is cast back with Kind(kind).
    return QStringLiteral("?");
}

// Collects the SQL of each translated statement in order, so one list comparison checks both how
// many statements a translation yields and what each one says.
QStringList sqlOf(const Translation& translation)
{
    QStringList sql;
    for (const dialect::Statement& statement : translation.statements)
        sql << statement.sql;
    return sql;
}

// The host database's schemas and routines, as the host registers them.
void addHostObjects(Catalog& catalog)
{
    // The translator flattens a dotted name only when its first part is a registered schema; the
    // cache test shows extra.t left dotted until EXTRA is added to the catalog.
    for (const char* schema : {"tarco", "tarco_fis", "tarco_ven", "tarco_fin", "tarco_rh"})
        catalog.addSchema(QString::fromLatin1(schema));
    // Registering a routine is what lets the translator add the empty argument list to a call
    // written without parentheses. A dotted name under a known schema that is not listed here is
    // treated as a table (see the tarco.no_such_thing case), and a block calling an unlisted
    // routine is refused with PLS-00201.
    for (const char* routine : {"tarco.pkg_tarco.get_empresa", "tarco.pkg_tarco.set_empresa",
                                "tarco.permissao_empresa", "tarco.pkg_erro.mensagem_erro", "tarco.set_nls_parameters",
                                "tarco_fis.pkg_inconsistencia_contabil.grava_inconsistencia",
                                "tarco_fis.pkg_inconsistencia_contabil.zera_inconsistencia"})
        catalog.addRoutine(QString::fromLatin1(routine));
}

// --- the library's statements ------------------------------------------------

const QString kEmpresas = QStringLiteral(
    "select * from(\n"
    "select emp.codigo_empresa,\n"
    "       '('||to_char(emp.codigo_empresa,'09')||') '||emp.razao_social razao_social,\n"
    "       emp.uf,\n"
    "       emp.cidade ||' - ' ||emp.uf cidade,\n"
    "       emp.razao_social nome_empresa   ,\n"
    "       p.filtro_digitacao_pedido\n"
    "from tarco_fis.empresa emp  ,\n"
    "     tarco_ven.parametros p\n"
    "where tarco.permissao_empresa(emp.codigo_empresa) = 1\n"
    "  and p.codigo_empresa = emp.codigo_empresa\n"
    ")order by razao_social");

// The commission report: three nested levels of grouping, a window count, USER, TO_NUMBER in the
// final ORDER BY, and DECODE filters where 0 turns the filter into col = col and so keeps every
// agent or team. Each named parameter appears more than once, which exercises the server's
// one-placeholder-per-occurrence numbering.
const QString kRelatorio = QStringLiteral(
    "select z.codigo_equipe_venda\n"
    "      ,z.codigo_equipe_venda id_equipe_venda\n"
    "      ,z.descricao_equipe_venda equipe\n"
    "      ,z.codigo_representante\n"
    "      ,z.codigo_representante||' '||z.nome_representante agente\n"
    "      ,z.comissao aliquota_comissao\n"
    "      ,z.sequencial_tabela_preco\n"
    "      ,z.numero_tabela\n"
    "      ,z.quantidade_faturado\n"
    "      ,z.peso_faturado\n"
    "      ,z.quantidade_recebido\n"
    "      ,z.peso_recebido\n"
    "      ,z.valor_recebido\n"
    "      ,z.valor_comissao\n"
    "      ,count(*)over(partition by z.codigo_equipe_venda, z.codigo_representante order by "
    "z.codigo_equipe_venda, z.codigo_representante) quantidade_aliquotas\n"
    "      ,user usuario\n"
    " from (\n"
    "select x.codigo_equipe_venda\n"
    "      ,x.descricao_equipe_venda\n"
    "      ,x.codigo_representante\n"
    "      ,x.nome_representante\n"
    "      ,x.comissao\n"
    "      ,x.sequencial_tabela_preco\n"
    "      ,x.numero_tabela\n"
    "      ,sum(x.quantidade_faturado) quantidade_faturado\n"
    "      ,sum(x.peso_faturado) peso_faturado\n"
    "      ,sum(x.quantidade_recebido) quantidade_recebido\n"
    "      ,sum(x.peso_recebido) peso_recebido\n"
    "      ,sum(x.valor_recebido) valor_recebido\n"
    "      ,sum(x.valor_comissao) valor_comissao\n"
    "  from (\n"
    "select v.codigo_equipe_venda\n"
    "      ,v.descricao_equipe_venda\n"
    "      ,v.codigo_representante\n"
    "      ,v.nome_representante\n"
    "      ,v.comissao\n"
    "      ,v.sequencial_tabela_preco\n"
    "      ,t.numero_tabela\n"
    "      ,v.quantidade_faturado\n"
    "      ,v.peso_faturado\n"
    "      ,v.quantidade_recebido\n"
    "      ,v.peso_recebido\n"
    "      ,sum(case when ec.operacao = 'C' then c.valor_base else c.valor_base * (-1) end) valor_recebido\n"
    "      ,sum(case when ec.operacao = 'C' then c.valor else c.valor * (-1)end) valor_comissao\n"
    "  from tarco_fin.conta_corrente_agente c\n"
    "      ,tarco_ven.v_pedidos_faturados v\n"
    "      ,tarco_fin.especie_comissao ec\n"
    "      ,tarco_ven.tabela_preco t\n"
    " where c.sequencial_especie_comissao = ec.sequencial_especie_comissao\n"
    "   and c.sequencial_pedido = v.sequencial_pedido\n"
    "   and c.aliquota_comissao = v.comissao\n"
    "   and v.sequencial_tabela_preco = t.sequencial_tabela_preco\n"
    "   and c.sequencial_titulo_liberacao = v.sequencial_titulo_receber\n"
    "   and v.codigo_empresa = :codigo_empresa\n"
    "   and v.codigo_representante = decode(:codigo_representante,0, v.codigo_representante, "
    ":codigo_representante)\n"
    "   and c.data between :data_inicial and :data_final\n"
    "   and v.codigo_equipe_venda = decode(:EQUIPE_REGIAO,0,v.codigo_equipe_venda,:EQUIPE_REGIAO)\n"
    " group by v.codigo_equipe_venda\n"
    "      ,v.descricao_equipe_venda\n"
    "      ,v.codigo_representante\n"
    "      ,v.nome_representante\n"
    "      ,v.comissao\n"
    "      ,v.sequencial_tabela_preco\n"
    "      ,t.numero_tabela\n"
    "      ,v.quantidade_faturado\n"
    "      ,v.peso_faturado\n"
    "      ,v.quantidade_recebido\n"
    "      ,v.peso_recebido\n"
    " ) x group by x.codigo_equipe_venda\n"
    "      ,x.descricao_equipe_venda\n"
    "      ,x.codigo_representante\n"
    "      ,x.nome_representante\n"
    "      ,x.comissao\n"
    "      ,x.sequencial_tabela_preco\n"
    "      ,x.numero_tabela\n"
    " ) z order by to_number(z.codigo_equipe_venda)\n"
    "      ,z.codigo_representante\n"
    "      ,z.numero_tabela");

// Quoted aliases with non-ASCII text and a filter on USER; the dialog layouts below refer to these
// aliases.
const QString kEquipesLookup = QStringLiteral(
    "select /*PRG #347*/ e.codigo_equipe_venda \"Código\", e.Descricao \"Descricao\"\n"
    "  from tarco_ven.equipe_venda e ,\n"
    "       tarco_ven.equipe_venda_usuario eu\n"
    " where e.id_equipe_venda = eu.id_equipe_venda\n"
    "   and eu.username = user");

// Written entirely in upper case, so flattening has to match schema names regardless of case.
const QString kTodasRegioesLookup = QStringLiteral(
    "SELECT /*PRG #347*/ SEQUENCIAL_REGIAO_VENDA \"Código\", NOME \"Nome\"  FROM TARCO_FIN.REGIAO_VENDA");

// Same shape as the team lookup, filtered on the region user column instead.
const QString kRegioesDoUsuarioLookup = QStringLiteral(
    "select /*PRG #347*/ rv.sequencial_regiao_venda \"Código\", rv.nome \"Descricao\"\n"
    "  from tarco_fin.regiao_venda rv,\n"
    "       tarco_fin.regiao_usuario ru\n"
    " where rv.sequencial_regiao_venda = ru.sequencial_regiao_venda\n"
    "   and ru.usuario = user");

// Shared select list of the two agent lookups below; it ends without a FROM, so every caller must
// append one.
const QString kAgenteSelect = QStringLiteral(
    "SELECT DISTINCT R.CODIGO_REPRESENTANTE \"Código\",\n"
    "                R.NOME_FANTASIA        \"Nome Fantasia\",\n"
    "                R.RAZAO_SOCIAL         \"Razão Social\"\n");

// teamLiteral is pasted as SQL text into both DECODE arguments, so the caller supplies a complete
// literal with its quotes, for example '0' or '1''2'; nothing here quotes or escapes it.
QString agentesDaEquipeLookup(const QString& teamLiteral)
{
    // The %1 appears twice, and QString::arg replaces both occurrences with the same literal.
    return kAgenteSelect
           + QStringLiteral(
               "  FROM TARCO_VEN.V_ENTIDADE           E,\n"
               "       TARCO_FIN.REPRESENTANTE        R,\n"
               "       TARCO_VEN.EQUIPE_VENDA_MEMBRO  EVM,\n"
               "       TARCO_VEN.EQUIPE_VENDA         EV,\n"
               "       (SELECT DISTINCT EVU.ID_EQUIPE_VENDA,\n"
               "               EVU.USERNAME,\n"
               "               EVU.VISUALIZA_PEDIDO_EQUIPE,\n"
               "               F.ID_ENTIDADE\n"
               "          FROM TARCO_VEN.EQUIPE_VENDA_USUARIO EVU,\n"
               "               TARCO_RH.FUNCIONARIO F\n"
               "         WHERE F.USERNAME = EVU.USERNAME\n"
               "           AND F.USERNAME = TRIM(USER)) EU\n"
               " WHERE E.ID_ENTIDADE = R.ID_ENTIDADE\n"
               "   AND R.CODIGO_REPRESENTANTE = EVM.CODIGO_REPRESENTANTE\n"
               "   AND EVM.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA\n"
               "   AND EV.ID_EQUIPE_VENDA  = EU.ID_EQUIPE_VENDA\n"
               "   AND ((EU.VISUALIZA_PEDIDO_EQUIPE = 1) OR\n"
               "        (EU.VISUALIZA_PEDIDO_EQUIPE = 0 AND R.ID_ENTIDADE = EU.ID_ENTIDADE))\n"
               "   AND EV.CODIGO_EQUIPE_VENDA =  DECODE(%1, '0', EV.CODIGO_EQUIPE_VENDA, %1)")
               .arg(teamLiteral);
}

// With onlyUsersRegions set, the statement also joins the user's region table; the two branches
// below must agree, since one adds the table to FROM and the other adds the conditions that use
// its alias RU.
QString agentesDaRegiaoLookup(bool onlyUsersRegions)
{
    QString sql = kAgenteSelect
                  + QStringLiteral("  FROM TARCO_VEN.V_ENTIDADE           E,\n"
                                   "       TARCO_FIN.REPRESENTANTE        R,\n"
                                   "       TARCO_FIN.REGIAO_VENDA         RV,\n"
                                   "       TARCO_FIN.REGIAO_REPRESENTANTE RR");
    // The leading comma continues the FROM list built just above.
    if (onlyUsersRegions)
        sql += QStringLiteral(",\n       TARCO_FIN.REGIAO_USUARIO RU");
    sql += QStringLiteral("\n WHERE E.ID_ENTIDADE = R.ID_ENTIDADE\n"
                          "   AND RR.CODIGO_REPRESENTANTE = R.CODIGO_REPRESENTANTE\n"
                          "   AND RR.SEQUENCIAL_REGIAO_VENDA = RV.SEQUENCIAL_REGIAO_VENDA\n"
                          "   AND RV.SEQUENCIAL_REGIAO_VENDA = DECODE(:EQUIPE_REGIAO, 0, "
                          "RV.SEQUENCIAL_REGIAO_VENDA, :EQUIPE_REGIAO)");
    // Appended after the DECODE filter, so these conditions follow the region join in the WHERE
    // clause and reuse the RV alias.
    if (onlyUsersRegions)
        sql += QStringLiteral("\n   AND RV.SEQUENCIAL_REGIAO_VENDA = RU.SEQUENCIAL_REGIAO_VENDA\n"
                              "   AND RU.USUARIO = USER");
    return sql;
}

// Shared head of the two agent checks. Its FROM list ends after REP with a newline and no WHERE,
// so each variant either starts the WHERE itself or, as the region variant does, first adds one
// more FROM item that begins with a comma.
const QString kAgenteCheckSelect = QStringLiteral(
    " SELECT /*PRG# 344*/ DISTINCT PED.CODIGO_REPRESENTANTE \"Agente\"\n"
    "       ,REP.razao_social \"Descrição\"\n"
    "       ,PED.SEQUENCIAL_ROMANEIO \"Romaneio\"\n"
    "       ,PED.SEQUENCIAL_PEDIDO \"Pedido\"\n"
    "   FROM TARCO_VEN.PEDIDO PED\n"
    "       ,TARCO_FIN.REPRESENTANTE REP\n");

// Team mode: the EXISTS has two UNION ALL branches, and DECODE compares the bound team with the
// text '0', so '0' accepts any team.
const QString kAgenteCheckEquipe = kAgenteCheckSelect + QStringLiteral(
    "  WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE\n"
    "    AND REP.CODIGO_REPRESENTANTE = :CODIGO_REPRESENTANTE\n"
    "    AND PED.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "    AND EXISTS (SELECT 1\n"
    "           FROM TARCO_VEN.EQUIPE_VENDA_MEMBRO  EM,\n"
    "                TARCO_VEN.EQUIPE_VENDA_USUARIO EU,\n"
    "                TARCO_VEN.EQUIPE_VENDA EV\n"
    "          WHERE EM.ID_EQUIPE_VENDA = EU.ID_EQUIPE_VENDA\n"
    "            AND EM.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA\n"
    "            AND EU.ID_EQUIPE_VENDA = EV.ID_EQUIPE_VENDA\n"
    "            AND EM.CODIGO_REPRESENTANTE = PED.CODIGO_REPRESENTANTE\n"
    "            AND EU.USERNAME = USER\n"
    "            AND EV.CODIGO_EQUIPE_VENDA = DECODE(:CODIGO_EQUIPE_VENDA, '0', EV.CODIGO_EQUIPE_VENDA, "
    ":CODIGO_EQUIPE_VENDA)\n"
    "         UNION ALL\n"
    "         SELECT 1\n"
    "           FROM TARCO_VEN.EQUIPE_VENDA_USUARIO EU\n"
    "          WHERE EU.ID_EQUIPE_VENDA = PED.ID_EQUIPE_VENDA\n"
    "            AND EU.USERNAME = USER)\n"
    "      ORDER BY PED.SEQUENCIAL_PEDIDO DESC");

// Region mode: the scalar subquery FU gives the user's VISUALIZAR_REGIOES flag. With 1 every
// region passes; with 0 only orders in regions linked to USER pass.
const QString kAgenteCheckRegiao = kAgenteCheckSelect + QStringLiteral(
    "       ,(SELECT VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO WHERE USERNAME = USER) FU\n"
    "  WHERE PED.CODIGO_REPRESENTANTE = REP.CODIGO_REPRESENTANTE\n"
    "    AND PED.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "    AND REP.CODIGO_REPRESENTANTE = :CODIGO_REPRESENTANTE\n"
    "    AND (((FU.VISUALIZAR_REGIOES = 0) AND  EXISTS (SELECT 1\n"
    "                                                     FROM TARCO_FIN.REGIAO_USUARIO RU\n"
    "                                                    WHERE RU.SEQUENCIAL_REGIAO_VENDA = "
    "PED.SEQUENCIAL_REGIAO_VENDA\n"
    "                                                      AND RU.USUARIO = USER)) OR (FU.VISUALIZAR_REGIOES = 1))\n"
    "  ORDER BY PED.SEQUENCIAL_PEDIDO DESC");

// The lookup dialog's statement layout around a caller's statement.
QString lookupLayout(const QString& sql, const QString& condition, const QString& order)
{
    // The caller's statement sits on its own lines inside an unaliased parenthesised subquery; the
    // server translation gives that subquery a generated alias (see the lookup layout case).
    QStringList lines = {QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(")"),
                         QStringLiteral("/* Clausula WHERE */")};
    // An empty condition or order adds no line, but both marker comments are always present, so
    // the layout keeps the same shape with or without filters.
    if (!condition.isEmpty())
        lines << condition;
    lines << QStringLiteral("/* Clausula ORDER BY */");
    if (!order.isEmpty())
        lines << order;
    return lines.join(QLatin1Char('\n'));
}

// --- an in-memory database with the compatibility functions -----------------

const char* const kHostSchema = R"sql(
CREATE VIEW dual AS SELECT 'X' AS dummy;
CREATE TABLE tarco__tarco_session (name VARCHAR2(60), c_value VARCHAR2(200), n_value NUMBER);
CREATE TABLE tarco_fis__empresa (codigo_empresa NUMBER, razao_social VARCHAR2(60), uf VARCHAR2(2),
  cidade VARCHAR2(40), logotipo BLOB);
CREATE TABLE tarco_fis__inconsistencia_contabilizacao (codigo_empresa NUMBER, data DATE, chave NUMBER,
  especie VARCHAR2(30), documento VARCHAR2(30), descricao_erro VARCHAR2(4000));
CREATE TABLE tarco_ven__parametros (codigo_empresa NUMBER, filtro_digitacao_pedido VARCHAR2(1));
CREATE TABLE tarco_rh__funcionario (username VARCHAR2(30), visualizar_regioes NUMBER, id_entidade NUMBER);
CREATE TABLE tarco_ven__equipe_venda (id_equipe_venda NUMBER, codigo_equipe_venda VARCHAR2(10),
  descricao VARCHAR2(60));
CREATE TABLE tarco_ven__equipe_venda_usuario (id_equipe_venda NUMBER, username VARCHAR2(30),
  visualiza_pedido_equipe NUMBER);
CREATE TABLE tarco_ven__equipe_venda_membro (id_equipe_venda NUMBER, codigo_representante NUMBER);
CREATE TABLE tarco_fin__regiao_venda (sequencial_regiao_venda NUMBER, nome VARCHAR2(60));
CREATE TABLE tarco_fin__regiao_usuario (sequencial_regiao_venda NUMBER, usuario VARCHAR2(30));
CREATE TABLE tarco_fin__regiao_representante (sequencial_regiao_venda NUMBER, codigo_representante NUMBER);
CREATE TABLE tarco_fin__representante (codigo_representante NUMBER, nome_fantasia VARCHAR2(60),
  razao_social VARCHAR2(60), id_entidade NUMBER);
CREATE TABLE tarco_ven__entidade (id_entidade NUMBER, nome VARCHAR2(60));
CREATE VIEW tarco_ven__v_entidade AS SELECT id_entidade, nome FROM tarco_ven__entidade;
CREATE TABLE tarco_ven__pedido (sequencial_pedido NUMBER, codigo_representante NUMBER, codigo_empresa NUMBER,
  id_equipe_venda NUMBER, sequencial_regiao_venda NUMBER, sequencial_romaneio NUMBER);
CREATE TABLE tarco_ven__v_pedidos_faturados (codigo_empresa NUMBER, codigo_equipe_venda VARCHAR2(10),
  descricao_equipe_venda VARCHAR2(60), codigo_representante NUMBER, nome_representante VARCHAR2(60),
  comissao NUMBER, sequencial_tabela_preco NUMBER, sequencial_pedido NUMBER, sequencial_titulo_receber NUMBER,
  quantidade_faturado NUMBER, peso_faturado NUMBER, quantidade_recebido NUMBER, peso_recebido NUMBER);
CREATE TABLE tarco_fin__conta_corrente_agente (sequencial_especie_comissao NUMBER, sequencial_pedido NUMBER,
  aliquota_comissao NUMBER, sequencial_titulo_liberacao NUMBER, data DATE, valor_base NUMBER, valor NUMBER);
CREATE TABLE tarco_fin__especie_comissao (sequencial_especie_comissao NUMBER, operacao VARCHAR2(1));
CREATE TABLE tarco_ven__tabela_preco (sequencial_tabela_preco NUMBER, numero_tabela NUMBER);
)sql";

// Outcome of one statement or of a translated sequence. An empty error means success; after a
// failed step, rows may still hold the rows read before the failure.
struct QueryResult {
    // One QVariantList per row, in column order; SQL NULL is an invalid QVariant on both engines.
    QList<QVariantList> rows;
    QString error;
};

// The session's current company, kept by the fake package routines.
struct FakeSession {
    // Stays null until the set routine runs, so reading the company before any set gives SQL NULL.
    QVariant company;
};

// Maps the column's SQLite storage class to a QVariant: integers as qlonglong, reals as double,
// text decoded from UTF-8 using its byte length, blobs copied into a QByteArray.
QVariant columnValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                 sqlite3_column_bytes(statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    // SQLITE_NULL lands here and gives an invalid QVariant, the same null shape the server path
    // produces.
    default: return QVariant();
    }
}

// Binds one value according to its QVariant type; a type not listed here, such as a QString or a
// date, is bound as UTF-8 text.
void bindValue(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // A name missing from the parameter map arrives here as the invalid QVariant that
    // QVariantMap::value returns, so it binds NULL.
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (value.typeId() == QMetaType::Double) {
        sqlite3_bind_double(statement, index, value.toDouble());
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(statement, index, value.toLongLong());
    } else {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is destroyed
        // when this branch ends.
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

// Reads a function argument as text; SQL NULL gives a null pointer from SQLite, which becomes a
// null QString here.
QString textArgument(sqlite3_value* value)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? QString::fromUtf8(text) : QString();
}

// Fake behind ora_user(). Every call reports the same fixed user name, which the runs compare with
// the report's usuario column and with the user expression.
void fakeUser(sqlite3_context* context, int, sqlite3_value**)
{
    // SQLITE_STATIC is valid because the literal lives for the whole program.
    sqlite3_result_text(context, "JOAO", -1, SQLITE_STATIC);
}

// Returns NULL for fakes that only need to exist: a translated block calls them as SELECT
// routine(), which then yields one NULL row.
void fakeNull(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_null(context);
}

// The company list keeps only rows where this returns 1, so of the fixture's companies 1, 123 and
// 5 it returns two.
void fakePermission(sqlite3_context* context, int, sqlite3_value** argv)
{
    sqlite3_result_int(context, sqlite3_value_int64(argv[0]) == 5 ? 0 : 1); // company 5 is not allowed
}

// The session comes from the user data pointer that addFunction registered, so it is this
// database's own FakeSession.
void fakeGetCompany(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* session = static_cast<FakeSession*>(sqlite3_user_data(context));
    if (session->company.isNull())
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, session->company.toLongLong());
}

// Stores the argument as a 64-bit integer in the shared session, where fakeGetCompany finds it on
// later calls on the same connection.
void fakeSetCompany(sqlite3_context* context, int, sqlite3_value** argv)
{
    static_cast<FakeSession*>(sqlite3_user_data(context))->company = sqlite3_value_int64(argv[0]);
    sqlite3_result_null(context);
}

// Prefixes the argument with fixed text; a NULL argument leaves only the prefix, since
// textArgument gives a null QString for it.
void fakeErrorMessage(sqlite3_context* context, int, sqlite3_value** argv)
{
    const QByteArray message = (QStringLiteral("Mensagem: ") + textArgument(argv[0])).toUtf8();
    // Built in a local QByteArray that dies on return, hence SQLITE_TRANSIENT.
    sqlite3_result_text(context, message.constData(), int(message.size()), SQLITE_TRANSIENT);
}

// Records one inconsistency, as the host's package does, through the
// connection that runs the call.
void fakeRecordInconsistency(sqlite3_context* context, int, sqlite3_value**)
{
    char* error = nullptr;
    // The insert runs through the handle of the connection executing the call, so the row lands in
    // the same in-memory database the test queries afterwards.
    if (sqlite3_exec(sqlite3_context_db_handle(context),
                     "INSERT INTO tarco_fis__inconsistencia_contabilizacao VALUES "
                     "(1, '2024-01-31 00:00:00', 7, 'NF', '123', 'conta sem contrapartida')",
                     nullptr, nullptr, &error)
        != SQLITE_OK) {
        // sqlite3_result_error copies the message, so freeing it right after is allowed; the error
        // then fails the statement that called the routine.
        sqlite3_result_error(context, error, -1);
        sqlite3_free(error);
        return;
    }
    sqlite3_result_null(context);
}

// A database that runs the library's Oracle statements through the
// translation for its engine.
class EngineDatabase {
public:
    // Virtual, so a derived database can be destroyed through the base type.
    virtual ~EngineDatabase() = default;
    // Translates Oracle text and runs every statement it becomes; the rows
    // are the last statement's. Parameters are bound by name.
    virtual QueryResult runOracle(const QString& oracleText, const QVariantMap& parameters = {}) = 0;
    // Why the engine cannot prepare a translated statement; empty when it can.
    virtual QString prepareError(const dialect::Statement& statement) = 0;
};

// Wraps a fresh in-memory SQLite database holding the library's Oracle functions, the fake host
// routines and the flattened host tables. Instances share nothing, so a test gets empty tables by
// building a new one.
class SqliteDatabase final : public EngineDatabase {
public:
    // The translator keeps following the catalog passed here (the cache test shows a translator
    // reacting to later additions), so the catalog must outlive this object.
    explicit SqliteDatabase(const Catalog& catalog) : m_translator(Target::SQLite, catalog)
    {
        // ":memory:" gives a private database that disappears when it is closed.
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            throw DbError(QStringLiteral("cannot open the test database"));
        // Installs compatibility functions such as ora_concat and decode, which the translated
        // text calls. The fakes below add the host's routines under the flattened names the
        // translator emits, for example tarco__pkg_tarco__get_empresa for
        // TARCO.PKG_TARCO.GET_EMPRESA.
        sqlite::registerOracleFunctions(m_db);
        addFunction("ora_user", 0, fakeUser);
        addFunction("ora_set_role", 2, fakeNull);
        addFunction("tarco__set_nls_parameters", 0, fakeNull);
        addFunction("tarco__permissao_empresa", 1, fakePermission);
        addFunction("tarco__pkg_tarco__get_empresa", 0, fakeGetCompany);
        addFunction("tarco__pkg_tarco__set_empresa", 1, fakeSetCompany);
        addFunction("tarco__pkg_erro__mensagem_erro", 1, fakeErrorMessage);
        addFunction("tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia", 0, fakeRecordInconsistency);
        addFunction("tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia", 0, fakeNull);
        // The schema's tables use the same schema__table names the translation produces; a failure
        // here throws DbError out of the constructor.
        exec(kHostSchema);
    }

    // The handle goes to unprepareConnection before sqlite3_close, the reverse of the set-up order
    // in the constructor.
    ~SqliteDatabase() override
    {
        sqlite::unprepareConnection(m_db);
        sqlite3_close(m_db);
    }

    // Copying is refused because the object owns the raw handle, and two copies would close it
    // twice.
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    sqlite3* handle() const { return m_db; }
    // Gives a test direct access to the company that the fake package routines keep.
    FakeSession& session() { return m_session; }

    // sqlite3_exec runs every semicolon-separated statement in the text, as the schema script
    // needs, and a failure becomes a DbError carrying SQLite's message.
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // The message is copied into a QString before sqlite3_free releases SQLite's buffer.
            const QString message = QString::fromUtf8(error);
            sqlite3_free(error);
            throw DbError(message);
        }
    }

    // Runs SQLite text; parameters are bound by name without the colon.
    QueryResult run(const QString& sql, const QVariantMap& parameters = {}) const
    {
        QueryResult result;
        sqlite3_stmt* raw = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        // Only the first statement in sql is prepared and any text after it is ignored, which is
        // why multi-statement translations go through runOracle one statement at a time.
        if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK) {
            result.error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return result;
        }
        // The guard finalizes the statement on every return path below.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
            // SQLite reports each name with its leading colon, so ":codigo_empresa" becomes the
            // map key "codigo_empresa" and ":1" becomes "1".
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(raw, i)).mid(1);
            bindValue(raw, i, parameters.value(name));
        }
        // Rows are read until a step returns something other than SQLITE_ROW; SQLITE_DONE means a
        // clean end.
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            QVariantList row;
            for (int column = 0; column < sqlite3_column_count(raw); ++column)
                row << columnValue(raw, column);
            result.rows << row;
        }
        // Any other code, such as an error raised inside a fake routine, is reported alongside the
        // rows already collected.
        if (rc != SQLITE_DONE)
            result.error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return result;
    }

    QueryResult runOracle(const QString& oracleText, const QVariantMap& parameters = {}) override
    {
        QueryResult result;
        // translate returns a shared pointer; holding it keeps the statements alive even if the
        // translator's cache drops its entry meanwhile.
        const auto translation = m_translator.translate(oracleText);
        for (const dialect::Statement& statement : translation->statements) {
            // Every statement gets the same parameter map, so statements of one block can share
            // names; each run replaces result, leaving only the last statement's rows.
            result = run(statement.sql, parameters);
            // Stops at the first failing statement, so later statements of a block never run after
            // an error.
            if (!result.error.isEmpty())
                break;
        }
        return result;
    }

    // Prepares without running, so the check needs no rows; success also requires that the text
    // holds one statement, which the leftover tail reveals.
    QString prepareError(const dialect::Statement& statement) override
    {
        const QByteArray sql = statement.sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &prepared, &tail);
        // Read before finalizing, so it describes this prepare.
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_db));
        // A failed prepare leaves prepared null, and sqlite3_finalize on a null statement does
        // nothing.
        sqlite3_finalize(prepared);
        if (rc != SQLITE_OK)
            return error;
        // Trailing blanks alone do not count as a second statement.
        if (!QByteArray(tail).trimmed().isEmpty())
            return QStringLiteral("more than one statement");
        return QString();
    }

private:
    // Registers a fake with a fixed argument count, so calling it with any other count fails in
    // SQLite. Every fake gets &m_session as user data, so they all share this database's one
    // session.
    void addFunction(const char* name, int arguments, void (*function)(sqlite3_context*, int, sqlite3_value**))
    {
        // The last three arguments are null: no step or final function, and no destructor for the
        // user data, which this object owns.
        if (sqlite3_create_function_v2(m_db, name, arguments, SQLITE_UTF8, &m_session, function, nullptr, nullptr,
                                       nullptr)
            != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    // Owned handle, closed in the destructor.
    sqlite3* m_db = nullptr;
    // SQLite keeps a pointer to this for every fake, so it must live as long as m_db.
    FakeSession m_session;
    // Translates into the flattened SQLite names the schema and fakes use.
    Translator m_translator;
};

// The fixture's rows, in Oracle's own words so that each engine gets them
// through its translation.
const QString kCompanies = QStringLiteral(R"sql(BEGIN
INSERT INTO tarco_fis.empresa VALUES (1, 'ALFA LTDA', NULL, 'Recife', NULL);
INSERT INTO tarco_fis.empresa VALUES (123, 'DELTA', 'PE', 'Olinda', NULL);
INSERT INTO tarco_fis.empresa VALUES (5, 'BETA', 'SP', 'Santos', NULL);
INSERT INTO tarco_ven.parametros VALUES (1, 'E'), (123, 'R'), (5, 'E');
END;)sql");

// Two teams: "10" with agent 10 at two commission rates, "2" with agent 20.
const QString kCommissions = QStringLiteral(R"sql(BEGIN
INSERT INTO tarco_fin.especie_comissao VALUES (1, 'C'), (2, 'D');
INSERT INTO tarco_ven.tabela_preco VALUES (100, 7), (200, 8);
INSERT INTO tarco_ven.v_pedidos_faturados VALUES
  (1, '10', 'EQUIPE DEZ', 10, 'ANA', 5, 100, 1, 501, 10, 100, 10, 100),
  (1, '10', 'EQUIPE DEZ', 10, 'ANA', 3, 200, 2, 502, 5, 50, 5, 50),
  (1, '2', 'EQUIPE DOIS', 20, 'BETO', 5, 100, 3, 503, 1, 10, 1, 10),
  (2, '2', 'EQUIPE DOIS', 20, 'BETO', 5, 100, 4, 504, 1, 10, 1, 10);
INSERT INTO tarco_fin.conta_corrente_agente VALUES
  (1, 1, 5, 501, '2024-01-10 00:00:00', 1000, 50),
  (2, 1, 5, 501, '2024-01-15 00:00:00', 200, 10),
  (1, 2, 3, 502, '2024-01-20 00:00:00', 500, 15),
  (1, 3, 5, 503, '2024-01-31 00:00:00', 100, 5),
  (1, 3, 5, 503, '2024-02-01 00:00:00', 999, 99),
  (1, 4, 5, 504, '2024-01-31 00:00:00', 777, 77);
END;)sql");

// --- the same fixture on the server --------------------------------------------

// The host's tables as the SQLite fixture has them, in the server's types,
// and the host's routines as fakes: the session's user is JOAO, company 5 is
// not permitted, the recording routine records one inconsistency.
const char* const kServerSchema = R"sql(
CREATE SCHEMA tarco; CREATE SCHEMA tarco_fis; CREATE SCHEMA tarco_ven; CREATE SCHEMA tarco_fin; CREATE SCHEMA tarco_rh;
CREATE TABLE tarco.tarco_session (name varchar(60), c_value varchar(200), n_value numeric);
CREATE TABLE tarco_fis.empresa (codigo_empresa numeric, razao_social varchar(60), uf varchar(2),
  cidade varchar(40), logotipo bytea);
CREATE TABLE tarco_fis.inconsistencia_contabilizacao (codigo_empresa numeric, data timestamp(0), chave numeric,
  especie varchar(30), documento varchar(30), descricao_erro varchar(4000));
CREATE TABLE tarco_ven.parametros (codigo_empresa numeric, filtro_digitacao_pedido varchar(1));
CREATE TABLE tarco_rh.funcionario (username varchar(30), visualizar_regioes numeric, id_entidade numeric);
CREATE TABLE tarco_ven.equipe_venda (id_equipe_venda numeric, codigo_equipe_venda varchar(10),
  descricao varchar(60));
CREATE TABLE tarco_ven.equipe_venda_usuario (id_equipe_venda numeric, username varchar(30),
  visualiza_pedido_equipe numeric);
CREATE TABLE tarco_ven.equipe_venda_membro (id_equipe_venda numeric, codigo_representante numeric);
CREATE TABLE tarco_fin.regiao_venda (sequencial_regiao_venda numeric, nome varchar(60));
CREATE TABLE tarco_fin.regiao_usuario (sequencial_regiao_venda numeric, usuario varchar(30));
CREATE TABLE tarco_fin.regiao_representante (sequencial_regiao_venda numeric, codigo_representante numeric);
CREATE TABLE tarco_fin.representante (codigo_representante numeric, nome_fantasia varchar(60),
  razao_social varchar(60), id_entidade numeric);
CREATE TABLE tarco_ven.entidade (id_entidade numeric, nome varchar(60));
CREATE VIEW tarco_ven.v_entidade AS SELECT id_entidade, nome FROM tarco_ven.entidade;
CREATE TABLE tarco_ven.pedido (sequencial_pedido numeric, codigo_representante numeric, codigo_empresa numeric,
  id_equipe_venda numeric, sequencial_regiao_venda numeric, sequencial_romaneio numeric);
CREATE TABLE tarco_ven.v_pedidos_faturados (codigo_empresa numeric, codigo_equipe_venda varchar(10),
  descricao_equipe_venda varchar(60), codigo_representante numeric, nome_representante varchar(60),
  comissao numeric, sequencial_tabela_preco numeric, sequencial_pedido numeric, sequencial_titulo_receber numeric,
  quantidade_faturado numeric, peso_faturado numeric, quantidade_recebido numeric, peso_recebido numeric);
CREATE TABLE tarco_fin.conta_corrente_agente (sequencial_especie_comissao numeric, sequencial_pedido numeric,
  aliquota_comissao numeric, sequencial_titulo_liberacao numeric, data timestamp(0), valor_base numeric,
  valor numeric);
CREATE TABLE tarco_fin.especie_comissao (sequencial_especie_comissao numeric, operacao varchar(1));
CREATE TABLE tarco_ven.tabela_preco (sequencial_tabela_preco numeric, numero_tabela numeric);

CREATE FUNCTION tarco.set_nls_parameters() RETURNS void LANGUAGE sql AS '';
CREATE FUNCTION tarco.permissao_empresa(p numeric) RETURNS numeric LANGUAGE sql AS
  'SELECT CASE WHEN p = 5 THEN 0 ELSE 1 END';
CREATE FUNCTION tarco.pkg_tarco__set_empresa(p numeric) RETURNS void LANGUAGE plpgsql AS
  $$ BEGIN PERFORM set_config('tarco.empresa', coalesce(p::text, ''), false); END $$;
CREATE FUNCTION tarco.pkg_tarco__get_empresa() RETURNS numeric LANGUAGE sql AS
  $$ SELECT nullif(current_setting('tarco.empresa', true), '')::numeric $$;
CREATE FUNCTION tarco.pkg_erro__mensagem_erro(p text) RETURNS text LANGUAGE sql AS $$ SELECT 'Mensagem: ' || p $$;
CREATE FUNCTION tarco_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void LANGUAGE sql AS
  $$ INSERT INTO tarco_fis.inconsistencia_contabilizacao VALUES
       (1, '2024-01-31 00:00:00', 7, 'NF', '123', 'conta sem contrapartida') $$;
CREATE FUNCTION tarco_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void LANGUAGE sql AS '';
)sql";

// A value as the data layer sends it to the server: text, a whole number
// without decimals.
QString serverText(const QVariant& value)
{
    // A null or invalid value gives a null QString.
    if (!value.isValid() || value.isNull())
        return QString();
    // Whole doubles lose their fraction, so 123.0 goes out as "123" and 0.0 as "0"; other doubles
    // use the shortest text that reads back as the same value, so 1.5 goes out as "1.5".
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (std::trunc(number) == number)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    // Non-double values use QVariant's own text, so QVariant(0) becomes "0" and a QString passes
    // through.
    const QString text = value.toString();
    // An empty string becomes a null QString, in line with the translation's treatment of '' as
    // NULL.
    return text.isEmpty() ? QString() : text;
}

// Runs the same fixture on a PostgreSQL database from the test server helper. Unlike
// SqliteDatabase, one instance serves a whole test class and is emptied between uses instead of
// rebuilt.
class ServerDatabase final : public EngineDatabase {
public:
    // Members are initialised in declaration order, m_database, then m_conn, then m_translator,
    // and the initialiser list relies on it: the connection is opened from the database object.
    explicit ServerDatabase(const Catalog& catalog)
        : m_database(QStringLiteral("dialect")), m_conn(m_database.connect()), m_translator(Target::PostgreSQL, catalog)
    {
        // The compatibility script runs before the host schema and its fake routines.
        postgres::exec(m_conn.get(), hostdb::postgres::compatibilityScript());
        postgres::exec(m_conn.get(), QString::fromUtf8(kServerSchema));
        // The same user name as the embedded fake, so both engines give the same expected USER
        // results.
        postgres::setSessionUser(m_conn.get(), QStringLiteral("JOAO"));
    }

    // Takes every row out and forgets the session's company.
    void empty()
    {
        // LIKE 'tarco%' covers all five host schemas. pg_tables lists base tables only, so the
        // view tarco_ven.v_entidade is left alone. The trailing set_config clears the
        // tarco.empresa setting where the fake setter stores the company; false makes the change
        // last for the session.
        postgres::exec(m_conn.get(), QStringLiteral(
            "DO $$ DECLARE t record; BEGIN"
            "  FOR t IN SELECT schemaname, tablename FROM pg_tables WHERE schemaname LIKE 'tarco%' LOOP"
            "    EXECUTE format('TRUNCATE %I.%I', t.schemaname, t.tablename);"
            "  END LOOP;"
            " END $$;"
            "SELECT set_config('tarco.empresa', '', false)"));
    }

    // No default argument here; callers go through EngineDatabase&, whose declaration supplies the
    // empty map.
    QueryResult runOracle(const QString& oracleText, const QVariantMap& parameters) override
    {
        QueryResult result;
        const auto translation = m_translator.translate(oracleText);
        for (const dialect::Statement& statement : translation->statements) {
            result = run(statement, parameters);
            if (!result.error.isEmpty())
                break;
        }
        return result;
    }

    QString prepareError(const dialect::Statement& statement) override
    {
        // The unnamed statement "" is replaced by each prepare. Passing zero parameter types
        // leaves the server to infer each $n from its use; bare parameters that the translation
        // casts to text get their type that way.
        const postgres::Result prepared(PQprepare(m_conn.get(), "", statement.sql.toUtf8().constData(), 0, nullptr));
        // PQprepare reports success as PGRES_COMMAND_OK; anything else becomes the server's error
        // text.
        if (PQresultStatus(prepared.get()) == PGRES_COMMAND_OK)
            return QString();
        return postgres::errorMessage(prepared.get(), m_conn.get());
    }

private:
    QueryResult run(const dialect::Statement& statement, const QVariantMap& parameters) const
    {
        // Fixed values, such as SET ROLE's role and password, are sent first, then one value per
        // entry of parameterOrder, so a name that occurs twice is sent twice.
        QStringList values = statement.fixedValues;
        for (const QString& name : statement.parameterOrder)
            values << serverText(parameters.value(name));
        QueryResult result;
        try {
            // Every value travels as text; an empty list entry from serverText is what a NULL or
            // empty parameter becomes.
            const postgres::Result rows = postgres::query(m_conn.get(), statement.sql, values);
            for (int row = 0; row < PQntuples(rows.get()); ++row) {
                QVariantList line;
                // Every value comes back as text or as an invalid QVariant for NULL, so tests
                // compare results with toString.
                for (int column = 0; column < PQnfields(rows.get()); ++column)
                    line << (PQgetisnull(rows.get(), row, column)
                                 ? QVariant()
                                 : QVariant(QString::fromUtf8(PQgetvalue(rows.get(), row, column))));
                result.rows << line;
            }
        } catch (const DbError& e) {
            // A server error becomes the result's error instead of an exception, the same shape as
            // the embedded path.
            result.error = e.message();
        }
        return result;
    }

    // Declared first because m_conn is built from it.
    pgtest::TestDatabase m_database;
    // One connection for every call, which also carries the session setting that holds the
    // company.
    postgres::Connection m_conn;
    Translator m_translator;
};

} // namespace

// Checks the translator on its own: the exact text for each target, which texts it refuses and
// with what message, its cache, engine choice by driver, and the embedded compatibility functions
// run directly.
class TestDialect : public QObject {
    Q_OBJECT

private:
    // Filled with the host objects once in initTestCase; every translator built below reads it.
    Catalog m_catalog;

    // A new Translator per call, so no cached translation carries over between cases; the result
    // is copied out of the shared pointer.
    Translation sqlite(const QString& text)
    {
        Translator translator(Target::SQLite, m_catalog);
        return *translator.translate(text);
    }

    Translation postgres(const QString& text)
    {
        Translator translator(Target::PostgreSQL, m_catalog);
        return *translator.translate(text);
    }

private slots:
    // Runs before any test function, so every translation sees the host schemas and routines.
    void initTestCase() { addHostObjects(m_catalog); }

    // --- translation -------------------------------------------------------

    void translatesConstructs_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("expected");

        // SYSDATE and USER
        QTest::newRow("sysdate") << "SELECT SYSDATE \"Data\" FROM DUAL"
                                 << "SELECT datetime('now','localtime') \"Data\" FROM DUAL";
        // USER is recognised in any letter case and becomes a call.
        QTest::newRow("user in any case") << "select user, User from dual" << "select ora_user(), ora_user() from dual";
        QTest::newRow("user beside username") << "SELECT R.VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO R\nWHERE R.USERNAME = USER"
                                              << "SELECT R.VISUALIZAR_REGIOES FROM tarco_rh__funcionario R\nWHERE R.USERNAME = ora_user()";
        // A bare USER inside a call's argument list is rewritten too.
        QTest::newRow("trim(user)") << "where F.USERNAME = TRIM(USER)" << "where F.USERNAME = TRIM(ora_user())";
        // Words inside literals, quoted identifiers and both comment styles are left alone.
        QTest::newRow("user in literal, quoted name, comments")
            << "select 'USER', \"USER\", \"user\" /* user */ from dual -- user\n"
            << "select 'USER', \"USER\", \"user\" /* user */ from dual -- user";
        // A quote or parenthesis inside a comment must neither open a literal nor change the
        // nesting count.
        QTest::newRow("quotes inside comments") << "select 1 -- it's\n/* \"x ( */ from dual"
                                                << "select 1 -- it's\n/* \"x ( */ from dual";
        // USER and SYSDATE are rewritten only as bare words: after a dot, before a parenthesis or
        // dot, or inside a longer identifier they stay as written.
        QTest::newRow("user as a column, a call or a prefix")
            << "select t.user, t.sysdate, user(1), user.x, tarco_user, sysdate_x from t"
            << "select t.user, t.sysdate, user(1), user.x, tarco_user, sysdate_x from t";

        // dotted names
        QTest::newRow("routine without parentheses") << "select TARCO.PKG_TARCO.Get_Empresa EMPRESA from dual"
                                                     << "select tarco__pkg_tarco__get_empresa() EMPRESA from dual";
        // A routine name that ends the text still gains its parentheses.
        QTest::newRow("routine at the end of a second line")
            << "SELECT LOGOTIPO FROM TARCO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TARCO.PKG_TARCO.GET_EMPRESA"
            << "SELECT LOGOTIPO FROM tarco_fis__empresa\n WHERE CODIGO_EMPRESA = tarco__pkg_tarco__get_empresa()";
        QTest::newRow("function with arguments") << "where tarco.permissao_empresa(emp.codigo_empresa) = 1"
                                                 << "where tarco__permissao_empresa(emp.codigo_empresa) = 1";
        // The blank before the arguments is kept, and no second argument list is added.
        QTest::newRow("function, blank before arguments") << "select tarco.permissao_empresa (1) from dual"
                                                          << "select tarco__permissao_empresa (1) from dual";
        QTest::newRow("package function with parameter") << "select tarco.pkg_erro.mensagem_erro(:1) mensagem from dual"
                                                         << "select tarco__pkg_erro__mensagem_erro(:1) mensagem from dual";
        // Blanks around the dots disappear as the name is flattened; the column after a flattened
        // table keeps its own dot.
        QTest::newRow("blanks around the dots") << "select tarco . PKG_TARCO .get_empresa, TARCO_FIS .EMPRESA.UF from t"
                                                << "select tarco__pkg_tarco__get_empresa(), tarco_fis__empresa.UF from t";
        // Besides flattening, each ORDER BY item gains NULLS LAST, since SQLite puts NULLs first
        // in ascending order while Oracle puts them last. The LIKE pattern is untouched.
        QTest::newRow("schema table") << "select * from tarco.tarco_session where name like '*BDE*%' order by n_value"
                                      << "select * from tarco__tarco_session where name like '*BDE*%' order by n_value NULLS LAST";
        // Letter case of the schema does not matter; Tarco_Fis.Empresa flattens to lower case.
        QTest::newRow("schema.table.column") << "select tarco_fis.empresa.uf from Tarco_Fis.Empresa"
                                             << "select tarco_fis__empresa.uf from tarco_fis__empresa";
        // An alias qualifier, an unregistered schema and a quoted identifier are not flattened.
        QTest::newRow("alias columns and unknown schemas stay")
            << "select emp.codigo_empresa, other.t.c, \"TARCO\".x from tarco_fis.empresa emp, other.t"
            << "select emp.codigo_empresa, other.t.c, \"TARCO\".x from tarco_fis__empresa emp, other.t";
        // Without a catalog entry for the routine, the name is flattened like a table and gains no
        // parentheses.
        QTest::newRow("unregistered routine of a known schema is a table name")
            << "select tarco.no_such_thing from dual" << "select tarco__no_such_thing from dual";

        // DELETE, literals, parameters
        QTest::newRow("delete without from") << "delete tarco.tarco_session where name like '*BDE*%'"
                                             << "delete FROM tarco__tarco_session where name like '*BDE*%'";
        // DELETE already followed by FROM is unchanged; the row above shows FROM inserted when it
        // is missing.
        QTest::newRow("delete with from") << "DELETE FROM t WHERE a = 1" << "DELETE FROM t WHERE a = 1";
        // An empty literal becomes NULL even in a comparison, so b = NULL matches no row, just as
        // b = '' matches none in Oracle.
        QTest::newRow("empty literal is null") << "select '' a from dual where b = ''"
                                               << "select NULL a from dual where b = NULL";
        QTest::newRow("doubled quote kept") << "select 'it''s', '''' from dual" << "select 'it''s', '''' from dual";
        // N'...' loses its prefix, q'[...]' becomes an ordinary literal with the inner quote
        // doubled, and an empty q-literal becomes NULL like ''.
        QTest::newRow("national and q-quoted literals") << "select N'abc', q'[it's]', Q'{}' from dual"
                                                        << "select 'abc', 'it''s', NULL from dual";
        // Named parameters are lower-cased, so the map keys can be written once in lower case;
        // positional :1 stays as it is.
        QTest::newRow("parameter names lower-cased") << "where a = :Codigo_Empresa and b = :CODIGO_EMPRESA and c = :1"
                                                     << "where a = :codigo_empresa and b = :codigo_empresa and c = :1";
        // := and :: are assignment and cast, not parameters, so only :A changes.
        QTest::newRow("assignment and casts are not parameters") << "select :A, :=B, x::C from t"
                                                                 << "select :a, :=B, x::C from t";
        QTest::newRow("parameter text inside literals and comments")
            << "select ':A', \":B\" /* :C */ from t" << "select ':A', \":B\" /* :C */ from t";

        // || chains
        QTest::newRow("concatenation") << "select a || b from t" << "select ora_concat(a , b) from t";
        // A whole chain becomes one ora_concat call; the blanks and commas between operands follow
        // the original text, and the trailing alias stays outside the call.
        QTest::newRow("concatenation keeps the alias")
            << "select '('||to_char(emp.codigo_empresa,'09')||') '||emp.razao_social razao_social from t"
            << "select ora_concat('(',to_char(emp.codigo_empresa,'09'),') ',emp.razao_social) razao_social from t";
        QTest::newRow("concatenation with blanks") << "select emp.cidade ||' - ' ||emp.uf cidade from t"
                                                   << "select ora_concat(emp.cidade ,' - ' ,emp.uf) cidade from t";
        // The chain stops at =, so each side becomes its own call, and :D is lower-cased on the
        // way.
        QTest::newRow("concatenation binds tighter than comparison") << "where a || b = c || :D"
                                                                     << "where ora_concat(a , b) = ora_concat(c , :d)";
        // || and + share one precedence level and group left to right: a + b || c concatenates the
        // sum, while the next case adds c to the concatenation.
        QTest::newRow("sum before concatenation") << "select a + b || c from t" << "select ora_concat(a + b , c) from t";
        QTest::newRow("concatenation before sum") << "select a || b + c from t" << "select ora_concat(a , b) + c from t";
        // * and / bind tighter, so whole products and quotients are operands.
        QTest::newRow("product inside concatenation") << "select a * b || c / d from t"
                                                      << "select ora_concat(a * b , c / d) from t";
        // Unary minus stays with its operand.
        QTest::newRow("unary minus") << "select -1 || 'x' from dual" << "select ora_concat(-1 , 'x') from dual";
        // Chains nested in parentheses are translated from the inside out, and every parenthesis
        // is kept.
        QTest::newRow("nested parentheses") << "select (a || (b || c)) || d from t"
                                            << "select ora_concat((ora_concat(a , (ora_concat(b , c)))) , d) from t";
        // A CASE expression counts as one operand, and a chain inside one of its branches is
        // translated on its own.
        QTest::newRow("case expression") << "select case when a = 1 then b || c else d end || e from t"
                                         << "select ora_concat(case when a = 1 then ora_concat(b , c) else d end , e) from t";
        QTest::newRow("inside a call") << "select upper(a || b) from t" << "select upper(ora_concat(a , b)) from t";
        // Operands are rewritten first: USER and the routine get their calls, and '' becomes NULL,
        // which ora_concat skips.
        QTest::newRow("rewritten operands") << "select user || tarco.pkg_tarco.get_empresa || '' from dual"
                                            << "select ora_concat(ora_user() , tarco__pkg_tarco__get_empresa() , NULL) from dual";
        // An analytic call together with its OVER clause is one operand.
        QTest::newRow("analytic operand") << "select count(*) over (partition by a) || 'x' from t"
                                          << "select ora_concat(count(*) over (partition by a) , 'x') from t";
        // Comments stay where they were, the line comment's newline included, so the next operand
        // is not swallowed by the comment.
        QTest::newRow("comments inside a chain") << "select a || /* c */ b -- x\n || c from t"
                                                 << "select ora_concat(a , /* c */ b -- x\n , c) from t";
        QTest::newRow("bars inside a literal") << "select 'a||b' from dual" << "select 'a||b' from dual";

        // unchanged for SQLite
        QTest::newRow("built-ins unchanged")
            << "select DECODE(a, 0, 1, a), TO_NUMBER(b), TO_CHAR(c, '09'), TRIM(d), SUBSTR(e, 1, 2) from t"
            << "select DECODE(a, 0, 1, a), TO_NUMBER(b), TO_CHAR(c, '09'), TRIM(d), SUBSTR(e, 1, 2) from t";
        // Inside a window, each ORDER BY item gains NULLS LAST while the PARTITION BY items are
        // untouched.
        QTest::newRow("analytic count, NULLs ordered as in Oracle")
            << "select count(*)over(partition by z.a, z.b order by z.a, z.b) q from z"
            << "select count(*)over(partition by z.a, z.b order by z.a NULLS LAST, z.b NULLS LAST) q from z";
        // SQLite needs no subquery alias; only the outer ORDER BY changes.
        QTest::newRow("subquery without alias") << "select * from(select 1 a from dual)order by a"
                                                << "select * from(select 1 a from dual)order by a NULLS LAST";
        // A trailing semicolon and the blanks after it are dropped.
        QTest::newRow("trailing semicolon dropped") << "select 1 from dual ;  " << "select 1 from dual";
        // NULLS LAST goes before a trailing comment, and an item that already names a NULLs
        // position is left as written.
        QTest::newRow("NULLs placed before a comment, an explicit place kept")
            << "select a from t order by a desc nulls last, b asc /* ORDER ASC */"
            << "select a from t order by a desc nulls last, b asc NULLS LAST /* ORDER ASC */";
        // A blank separates the added words from the keyword that touched the literal.
        QTest::newRow("NULLs placed apart from a word touching the item")
            << "select a from t order by 'x'for update"
            << "select a from t order by 'x' NULLS LAST for update";
    }

    // Each construct must become exactly one statement with the expected text.
    void translatesConstructs()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, expected);
        const Translation translation = sqlite(oracle);
        QCOMPARE(sqlOf(translation), QStringList{expected});
    }

    // Anonymous blocks: each routine call becomes a SELECT of the flattened function, and a DELETE
    // becomes a statement of its own.
    void translatesBlocks_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QStringList>("expected");

        // A parameterless procedure becomes a SELECT calling it with an empty argument list.
        QTest::newRow("procedure without arguments")
            << "BEGIN TARCO.SET_NLS_PARAMETERS; END;" << QStringList{"SELECT tarco__set_nls_parameters()"};
        QTest::newRow("procedure with a parameter")
            << "BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"
            << QStringList{"SELECT tarco__pkg_tarco__set_empresa(:empresa)"};
        QTest::newRow("recording block")
            << "BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"
            << QStringList{"SELECT tarco_fis__pkg_inconsistencia_contabil__grava_inconsistencia()"};
        // The DELETE becomes a second statement and gains FROM; the routine call stays first,
        // keeping the block's order.
        QTest::newRow("clearing block with a delete")
            << "BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
               "  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"
            << QStringList{"SELECT tarco_fis__pkg_inconsistencia_contabil__zera_inconsistencia()",
                           "DELETE FROM tarco_fis__inconsistencia_contabilizacao"};
        // Comments and the NULL statement produce nothing; the argument is translated like any
        // other expression, its parameter lower-cased and '' turned into NULL.
        QTest::newRow("lower case, comments, expressions")
            << "begin\n  -- company\n  tarco.pkg_tarco.set_empresa(:Empresa || '');\n  null;\nend"
            << QStringList{"SELECT tarco__pkg_tarco__set_empresa(ora_concat(:empresa , NULL))"};
    }

    void translatesBlocks()
    {
        QFETCH(QString, oracle);
        QFETCH(QStringList, expected);
        const Translation translation = sqlite(oracle);
        // A block keeps the Block kind even though it becomes plain SELECTs.
        QCOMPARE(kindName(translation.kind), kindName(Kind::Block));
        QCOMPARE(sqlOf(translation), expected);
    }

    // A block holding only NULL has kind None and no statements, so runOracle would loop zero
    // times and return an empty result.
    void emptyBlockRunsNothing()
    {
        const Translation translation = sqlite(QStringLiteral("BEGIN NULL; END;"));
        QCOMPARE(kindName(translation.kind), kindName(Kind::None));
        QVERIFY(translation.statements.empty());
    }

    // SET ROLE becomes a call to ora_set_role with the role and password as literals.
    void translatesSetRole_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("letters and digits") << "SET ROLE TARCO_USER IDENTIFIED BY ABC123XYZ"
                                            << "SELECT ora_set_role('TARCO_USER', 'ABC123XYZ')";
        // The unquoted role is upper-cased while the password keeps the letters as typed; the
        // trailing semicolon is dropped.
        QTest::newRow("password keeps its case") << "set role tarco_user identified by Secret9;"
                                                 << "SELECT ora_set_role('TARCO_USER', 'Secret9')";
        // A password starting with a digit is still read as one word, not as a number.
        QTest::newRow("password starting with a digit") << "SET ROLE TARCO_USER IDENTIFIED BY 1E5AB2"
                                                        << "SELECT ora_set_role('TARCO_USER', '1E5AB2')";
        // Quoted names keep their case, and the embedded quote is doubled inside the generated
        // literal.
        QTest::newRow("quoted names") << "SET ROLE \"Mixed\" IDENTIFIED BY \"pa'ss word\""
                                      << "SELECT ora_set_role('Mixed', 'pa''ss word')";
        // Without IDENTIFIED BY the password argument is NULL.
        QTest::newRow("no password") << "SET ROLE TARCO_USER" << "SELECT ora_set_role('TARCO_USER', NULL)";
    }

    void translatesSetRole()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, expected);
        const Translation translation = sqlite(oracle);
        QCOMPARE(kindName(translation.kind), kindName(Kind::Command));
        QCOMPARE(sqlOf(translation), QStringList{expected});
    }

    // Malformed SET ROLE texts that all carry the same password, so the test can search each error
    // message for it.
    void setRoleErrorsNeverShowThePassword_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::newRow("two words") << "SET ROLE TARCO_USER IDENTIFIED BY S3CRETPW extra";
        QTest::newRow("two roles") << "SET ROLE TARCO_USER IDENTIFIED BY S3CRETPW, OTHER";
        QTest::newRow("parenthesis") << "SET ROLE TARCO_USER IDENTIFIED BY S3CRETPW()";
        QTest::newRow("unterminated literal") << "SET ROLE TARCO_USER IDENTIFIED BY 'S3CRETPW";
        QTest::newRow("unterminated quoted name") << "SET ROLE TARCO_USER IDENTIFIED BY \"S3CRETPW";
        QTest::newRow("unbalanced") << "SET ROLE TARCO_USER IDENTIFIED BY S3CRETPW)";
        QTest::newRow("missing BY") << "SET ROLE TARCO_USER IDENTIFIED S3CRETPW";
    }

    // Every case must throw, and the message must be non-empty and free of the password; QFAIL
    // runs only when translation returns normally.
    void setRoleErrorsNeverShowThePassword()
    {
        QFETCH(QString, oracle);
        try {
            sqlite(oracle);
            QFAIL("the statement was accepted");
        } catch (const DbError& error) {
            QVERIFY2(!error.message().contains(QLatin1String("S3CRETPW")), qPrintable(error.message()));
            QVERIFY(!error.message().isEmpty());
        }
    }

    void rejectsMalformedText_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("message");
        // Positions count from 1: "select " takes seven characters, so the quote is at column 8.
        QTest::newRow("unterminated literal") << "select 'abc from dual"
                                              << "Unterminated string literal at line 1, column 8";
        QTest::newRow("unterminated q-literal") << "select q'[abc]from dual" << "Unterminated string literal";
        // The comment opens on the second line after two blanks, hence column 3.
        QTest::newRow("unterminated comment") << "select 1\n  /* from dual" << "Unterminated comment at line 2, column 3";
        QTest::newRow("unterminated quoted name") << "select \"abc from dual" << "Unterminated quoted identifier";
        QTest::newRow("unclosed parenthesis") << "select (1 from dual" << "'(' never closed";
        QTest::newRow("stray parenthesis") << "select 1) from dual" << "')' without '('";
        // 200 levels of parentheses are refused, while handlesLongChainsAndDeepNesting shows 128
        // levels accepted.
        QTest::newRow("parentheses too deep") << "select " + QString(200, '(') + "1" + QString(200, ')')
                                              << "nested too deeply";
        // CASE nesting has a limit and message of its own.
        QTest::newRow("case too deep") << "select " + QStringLiteral("case when 1=1 then ").repeated(200) + "1"
                                              + QStringLiteral(" end").repeated(200)
                                       << "CASE expressions nested too deeply";
        // Empty text, text that is only a comment and a lone semicolon all count as empty.
        QTest::newRow("empty") << "" << "empty";
        QTest::newRow("only a comment") << "  -- nothing\n" << "empty";
        QTest::newRow("only a semicolon") << ";" << "empty";
        // Outside a block, more text after a semicolon is refused.
        QTest::newRow("two statements") << "select 1 from dual; select 2 from dual" << "Only one statement";
        // Blocks may hold routine calls and, as translatesBlocks shows, DELETE and NULL; an
        // assignment, control flow or COMMIT is refused.
        QTest::newRow("assignment in a block") << "BEGIN x := 1; END;" << "Only routine calls";
        QTest::newRow("control flow in a block") << "BEGIN IF a THEN b; END IF; END;" << "Only routine calls";
        QTest::newRow("commit in a block") << "BEGIN tarco.set_nls_parameters; COMMIT; END;" << "Only routine calls";
        // Block calls are checked against the catalog, and the message quotes the routine in upper
        // case.
        QTest::newRow("unknown routine") << "BEGIN tarco.pkg_tarco.no_such; END;"
                                         << "PLS-00201: identifier 'TARCO.PKG_TARCO.NO_SUCH' must be declared";
        // Text after END; is refused with the same message as a missing END.
        QTest::newRow("block without END") << "BEGIN tarco.set_nls_parameters;" << "without its closing END";
        QTest::newRow("text after END") << "BEGIN tarco.set_nls_parameters; END; select 1 from dual"
                                        << "without its closing END";
        // A DECLARE section is refused.
        QTest::newRow("declarations") << "DECLARE x NUMBER; BEGIN NULL; END;" << "declarations";
    }

    // The row's substring must appear in the DbError message; accepting the text fails the test.
    void rejectsMalformedText()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, message);
        try {
            sqlite(oracle);
            QFAIL("the text was accepted");
        } catch (const DbError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    void oracleTargetPassesTextThrough_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<int>("kind");
        QTest::newRow("select") << "SELECT SYSDATE \"Data\" FROM DUAL" << int(Kind::Select);
        // Text that opens with a parenthesis is still classified as a Select.
        QTest::newRow("parenthesised select") << "(select 1 from dual) union (select 2 from dual)" << int(Kind::Select);
        QTest::newRow("delete") << "delete tarco.tarco_session where name like '*BDE*%'" << int(Kind::Command);
        QTest::newRow("block") << "BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;" << int(Kind::Block);
        QTest::newRow("set role") << "SET ROLE TARCO_USER IDENTIFIED BY X1" << int(Kind::Command);
    }

    // The Oracle target classifies the text but returns it unchanged as its single statement.
    void oracleTargetPassesTextThrough()
    {
        QFETCH(QString, oracle);
        QFETCH(int, kind);
        Translator translator(Target::Oracle, m_catalog);
        const Translation translation = *translator.translate(oracle);
        QCOMPARE(kindName(translation.kind), kindName(Kind(kind)));
        QCOMPARE(sqlOf(translation), QStringList{oracle});
    }

    // --- the server's translation -------------------------------------------

    void translatesConstructsForTheServer_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("order"); // the parameter behind each $n

        // Used for rows whose translation has no parameters.
        const QStringList none;
        // SYSDATE becomes localtimestamp(0), which has no fractional seconds.
        QTest::newRow("sysdate") << "SELECT SYSDATE \"Data\" FROM DUAL" << "SELECT localtimestamp(0) \"Data\" FROM DUAL"
                                 << none;
        // On the server, names keep their case and dots; only USER changes.
        QTest::newRow("user") << "SELECT R.VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO R\nWHERE R.USERNAME = USER"
                              << "SELECT R.VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO R\nWHERE R.USERNAME = ora_user()"
                              << none;
        // A package routine becomes schema.package__routine, so the schema stays a real server
        // schema, and the name gains its parentheses.
        QTest::newRow("routine without parentheses") << "select TARCO.PKG_TARCO.Get_Empresa EMPRESA from dual"
                                                     << "select tarco.pkg_tarco__get_empresa() EMPRESA from dual" << none;
        // A schema-level function keeps its name unchanged.
        QTest::newRow("function with arguments") << "where tarco.permissao_empresa(emp.codigo_empresa) = 1"
                                                 << "where tarco.permissao_empresa(emp.codigo_empresa) = 1" << none;
        QTest::newRow("schema.table stays")
            << "select tarco_fis.empresa.uf from Tarco_Fis.Empresa, tarco.tarco_session"
            << "select tarco_fis.empresa.uf from Tarco_Fis.Empresa, tarco.tarco_session" << none;
        // LIKE gains ESCAPE '' because Oracle has no default escape character while the server's
        // default is backslash; with it, a backslash in the pattern is matched literally.
        QTest::newRow("delete without from") << "delete tarco.tarco_session where name like '*BDE*%'"
                                             << "delete FROM tarco.tarco_session where name like '*BDE*%' ESCAPE ''" << none;
        // An explicit ESCAPE is kept and not doubled; a chain used as a pattern becomes
        // NULLIF(concat(...),'') with its bare parameter cast to text, and still gains ESCAPE ''.
        QTest::newRow("LIKE escapes nothing, as in Oracle")
            << "select 1 from t where a not like 'x\\%' and b like :p || '%'and c like 'y' escape '!'"
            << "select 1 from t where a not like 'x\\%' ESCAPE '' and b like NULLIF(concat($1::text , '%'),'')"
               " ESCAPE '' and c like 'y' escape '!'"
            << QStringList{"p"};
        QTest::newRow("empty literal is null") << "select '' a from dual where b = ''"
                                               << "select NULL a from dual where b = NULL" << none;
        QTest::newRow("national and q-quoted literals") << "select N'abc', q'[it's]' from dual"
                                                        << "select 'abc', 'it''s' from dual" << none;
        // Each occurrence gets its own $n, even for the same name, and the order column lists the
        // name behind each one; :1 is named "1".
        QTest::newRow("one $n per occurrence")
            << "where a = :Codigo_Empresa and b = :CODIGO_EMPRESA and c = :1"
            << "where a = $1 and b = $2 and c = $3" << QStringList{"codigo_empresa", "codigo_empresa", "1"};
        QTest::newRow("assignment and casts are not parameters") << "select :A, :=B, x::C from t"
                                                                 << "select $1, :=B, x::C from t" << QStringList{"a"};
        // A parameter tested with IS NULL or IS NOT NULL is cast to text so the server can type
        // it; in a = $2 the column supplies the type and no cast is added.
        QTest::newRow("parameter tested for null") << "where :p is null or a = :p or :p IS NOT NULL"
                                                   << "where $1::text is null or a = $2 or $3::text IS NOT NULL"
                                                   << QStringList{"p", "p", "p"};
        // concat skips NULLs, and NULLIF turns an empty result back into NULL, which reproduces
        // Oracle's || results.
        QTest::newRow("concatenation") << "select emp.cidade ||' - ' ||emp.uf cidade from t"
                                       << "select NULLIF(concat(emp.cidade ,' - ' ,emp.uf),'') cidade from t" << none;
        QTest::newRow("concatenation, bare parameter typed") << "where a || b = c || :D"
                                                             << "where NULLIF(concat(a , b),'') = NULLIF(concat(c , $1::text),'')"
                                                             << QStringList{"d"};
        // to_char becomes ora_to_char inside the chain.
        QTest::newRow("to_char in a chain")
            << "select '('||to_char(emp.codigo_empresa,'09')||') '||emp.razao_social razao_social from t"
            << "select NULLIF(concat('(',ora_to_char(emp.codigo_empresa,'09'),') ',emp.razao_social),'') razao_social from t"
            << none;
        // DECODE becomes CASE with IS NOT DISTINCT FROM, so a NULL expression matches a NULL
        // search as DECODE does; each argument stays in parentheses.
        QTest::newRow("decode") << "select decode(:p, 0, 'zero', 'other') from dual"
                                << "select (CASE WHEN ($1) IS NOT DISTINCT FROM (0) THEN ('zero') ELSE ('other') END) from dual"
                                << QStringList{"p"};
        // The second use of the parameter gets $2 and is listed again in the order.
        QTest::newRow("decode with a parameter twice")
            << "and v.codigo_representante = decode(:codigo_representante,0, v.codigo_representante, :codigo_representante)"
            << "and v.codigo_representante = (CASE WHEN ($1) IS NOT DISTINCT FROM (0) THEN (v.codigo_representante)"
               " ELSE ($2) END)"
            << QStringList{"codigo_representante", "codigo_representante"};
        // Without a default the CASE has no ELSE and gives NULL when nothing matches.
        QTest::newRow("decode, several pairs, no default")
            << "select decode(a, 1, 'um', 2, 'dois') from t"
            << "select (CASE WHEN (a) IS NOT DISTINCT FROM (1) THEN ('um') WHEN (a) IS NOT DISTINCT FROM (2) THEN ('dois')"
               " END) from t"
            << none;
        // Against a literal null the test becomes IS NULL, and the parameter gets a text cast.
        QTest::newRow("decode, a parameter against null")
            << "select decode(:p, null, 'n', 'v') from dual"
            << "select (CASE WHEN ($1::text) IS NULL THEN ('n') ELSE ('v') END) from dual" << QStringList{"p"};
        QTest::newRow("decode around a chain") << "select decode(a, 0, b || c, d) from t"
                                               << "select (CASE WHEN (a) IS NOT DISTINCT FROM (0) THEN (NULLIF(concat(b , c),''))"
                                                  " ELSE (d) END) from t"
                                               << none;
        // A qualified decode belongs to another object and is kept.
        QTest::newRow("qualified decode is someone else's") << "select x.decode(a, b, c) from t"
                                                            << "select x.decode(a, b, c) from t" << none;
        // One-argument TO_NUMBER becomes a cast to numeric; with a format model it is left to the
        // server's own to_number.
        QTest::newRow("to_number") << "select 1 from z order by to_number(z.codigo_equipe_venda)"
                                   << "select 1 from z order by CAST(z.codigo_equipe_venda AS numeric)" << none;
        QTest::newRow("to_number with a format stays") << "select to_number(x, '99') from t"
                                                       << "select to_number(x, '99') from t" << none;
        // In the server translation, an unaliased subquery in FROM gets a generated alias numbered
        // sq1, sq2 and so on.
        QTest::newRow("subquery gets an alias") << "select * from(select 1 a from dual)order by a"
                                                << "select * from(select 1 a from dual) sq1 order by a" << none;
        QTest::newRow("lookup layout")
            << "SELECT * FROM (\nselect 1 x from dual\n)\n/* Clausula WHERE */\nWHERE x = 1"
            << "SELECT * FROM (\nselect 1 x from dual\n) sq1\n/* Clausula WHERE */\nWHERE x = 1" << none;
        QTest::newRow("subqueries with aliases stay")
            << "select * from (select 1 from dual) t, (select 2 from dual) AS u, (select 3 from dual) \"V\""
            << "select * from (select 1 from dual) t, (select 2 from dual) AS u, (select 3 from dual) \"V\"" << none;
        // A subquery after a comma in the FROM list gains one as well.
        QTest::newRow("subquery in a from list") << "select * from t, (select 1 from dual) where 1=1"
                                                 << "select * from t, (select 1 from dual) sq1 where 1=1" << none;
        QTest::newRow("joined subquery") << "select * from t join (select 1 k from dual) on 1=1"
                                         << "select * from t join (select 1 k from dual) sq1 on 1=1" << none;
        // Aliases are numbered in the order the subqueries close: the inner one gets sq1, the
        // outer sq2.
        QTest::newRow("nested subqueries") << "select * from (select * from (select 1 from dual))"
                                           << "select * from (select * from (select 1 from dual) sq1) sq2" << none;
        // Scalar subqueries, IN subqueries and row constructors are not FROM items and get no
        // alias.
        QTest::newRow("scalar and IN subqueries need none")
            << "select (select 1 from dual) x from t where a in (select b from u) and (a, b) in ((1, 2))"
            << "select (select 1 from dual) x from t where a in (select b from u) and (a, b) in ((1, 2))" << none;
        // The server's default NULL ordering already matches Oracle's, so no NULLS LAST is added.
        QTest::newRow("analytic count unchanged")
            << "select count(*)over(partition by z.a, z.b order by z.a, z.b) q from z"
            << "select count(*)over(partition by z.a, z.b order by z.a, z.b) q from z" << none;
    }

    // Besides the text, the test checks which parameter each $n carries and that no fixed values
    // were produced.
    void translatesConstructsForTheServer()
    {
        QFETCH(QString, oracle);
        QFETCH(QString, expected);
        QFETCH(QStringList, order);
        const Translation translation = postgres(oracle);
        QCOMPARE(sqlOf(translation), QStringList{expected});
        // Only the first statement is checked, since every row here translates into a single one.
        QCOMPARE(translation.statements.front().parameterOrder, order);
        // Fixed values come only from SET ROLE, tested further below.
        QVERIFY(translation.statements.front().fixedValues.isEmpty());
    }

    void translatesBlocksForTheServer_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("order"); // every statement's, joined by '|'

        // A call without parameters has an empty order string.
        QTest::newRow("procedure without arguments") << "BEGIN TARCO.SET_NLS_PARAMETERS; END;"
                                                     << QStringList{"SELECT tarco.set_nls_parameters()"} << QStringList{""};
        QTest::newRow("procedure with a parameter") << "BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"
                                                    << QStringList{"SELECT tarco.pkg_tarco__set_empresa($1)"}
                                                    << QStringList{"empresa"};
        QTest::newRow("clearing block with a delete")
            << "BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
               "  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"
            << QStringList{"SELECT tarco_fis.pkg_inconsistencia_contabil__zera_inconsistencia()",
                           "DELETE FROM TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO"}
            << QStringList{"", ""};
        // Numbering restarts at $1 in each statement, since each is sent separately; the second
        // statement therefore uses $1 and $2 for x and empresa.
        QTest::newRow("each statement numbers its own")
            << "begin\n  tarco.pkg_tarco.set_empresa(:Empresa || '');\n  null;\n"
               "  delete t where a = :x and b = :empresa;\nend"
            << QStringList{"SELECT tarco.pkg_tarco__set_empresa(NULLIF(concat($1::text , NULL),''))",
                           "delete FROM t where a = $1 and b = $2"}
            << QStringList{"empresa", "x|empresa"};
    }

    void translatesBlocksForTheServer()
    {
        QFETCH(QString, oracle);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, order);
        const Translation translation = postgres(oracle);
        QCOMPARE(kindName(translation.kind), kindName(Kind::Block));
        QCOMPARE(sqlOf(translation), expected);
        // Each statement's order is joined with '|', giving one string per statement to compare
        // with the data column.
        QStringList actualOrder;
        for (const dialect::Statement& statement : translation.statements)
            actualOrder << statement.parameterOrder.join(QLatin1Char('|'));
        QCOMPARE(actualOrder, order);
    }

    // The role and its password travel as bound values: no server log or
    // error report that quotes the statement can show the password.
    void setRoleOnTheServerKeepsThePasswordOutOfTheText_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("with password") << "SET ROLE TARCO_USER IDENTIFIED BY S3CRETPW9"
                                       << QStringList{"TARCO_USER", "S3CRETPW9"};
        QTest::newRow("quoted password") << "set role tarco_user identified by \"pa'ss word\";"
                                         << QStringList{"TARCO_USER", "pa'ss word"};
        // With no password, the second fixed value is a null QString.
        QTest::newRow("no password") << "SET ROLE TARCO_USER" << QStringList{"TARCO_USER", QString()};
    }

    void setRoleOnTheServerKeepsThePasswordOutOfTheText()
    {
        QFETCH(QString, oracle);
        QFETCH(QStringList, values);
        const Translation translation = postgres(oracle);
        QCOMPARE(kindName(translation.kind), kindName(Kind::Command));
        // The text holds only placeholders, never the role or the password.
        QCOMPARE(sqlOf(translation), QStringList{"SELECT ora_set_role($1, $2)"});
        QCOMPARE(translation.statements.front().fixedValues, values);
        // QString() and an empty QString compare equal, so null-ness is checked separately: a
        // missing password must stay null and not become empty.
        QCOMPARE(translation.statements.front().fixedValues.last().isNull(), values.last().isNull());
        // SET ROLE takes no named parameters; all its values are fixed.
        QVERIFY(translation.statements.front().parameterOrder.isEmpty());
    }

    // The translator caches by text and starts afresh when its catalog changes.
    void cacheStartsAfreshWhenTheCatalogChanges()
    {
        Catalog catalog;
        addHostObjects(catalog);
        Translator translator(Target::SQLite, catalog);
        const QString text = QStringLiteral("select * from extra.t where c = tarco.pkg_tarco.get_empresa");

        // extra is not yet a schema, so extra.t stays dotted.
        const auto first = translator.translate(text);
        QCOMPARE(sqlOf(*first), QStringList{"select * from extra.t where c = tarco__pkg_tarco__get_empresa()"});
        // The same text returns the very same cached object.
        QCOMPARE(translator.translate(text).get(), first.get());

        // Registering EXTRA in upper case still matches extra in the text, and the next
        // translation reflects it.
        catalog.addSchema(QStringLiteral("EXTRA"));
        QCOMPARE(sqlOf(*translator.translate(text)),
                 QStringList{"select * from extra__t where c = tarco__pkg_tarco__get_empresa()"});
    }

    // A translation in use stays whole when the cache starts afresh under it
    // (the catalog changed, or the cache grew large while it was held).
    void heldTranslationOutlivesTheCache()
    {
        Catalog catalog;
        addHostObjects(catalog);
        Translator translator(Target::SQLite, catalog);
        const auto held = translator.translate(QStringLiteral("select a || b from tarco_fis.empresa"));
        // 3000 distinct texts grow the cache while held is still kept.
        for (int i = 0; i < 3000; ++i)
            translator.translate(QStringLiteral("select %1 from dual").arg(i));
        // The catalog change makes the next translation start a fresh cache.
        catalog.addSchema(QStringLiteral("OUTRO"));
        translator.translate(QStringLiteral("select 1 from dual"));
        QCOMPARE(sqlOf(*held), QStringList{"select ora_concat(a , b) from tarco_fis__empresa"});
        // The held object is not reused afterwards: translating the same text yields a new object.
        QVERIFY(translator.translate(QStringLiteral("select a || b from tarco_fis.empresa")).get() != held.get());
    }

    // Each Qt driver has its engine, which translates into its own dialect;
    // a driver the layer does not speak is refused by name.
    void engineIsChosenByTheQtDriver_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("target");
        QTest::newRow("embedded") << "QSQLITE" << int(Target::SQLite);
        QTest::newRow("server") << "QPSQL" << int(Target::PostgreSQL);
        QTest::newRow("Oracle") << "QOCI" << int(Target::Oracle);
    }
    // Each engine reports the driver it was chosen for and its target.
    void engineIsChosenByTheQtDriver()
    {
        QFETCH(QString, driver);
        QFETCH(int, target);
        // forQtDriver returns an engine the caller owns.
        const std::unique_ptr<Engine> engine = Engine::forQtDriver(driver);
        QCOMPARE(engine->qtDriver(), driver);
        QCOMPARE(int(engine->target()), target);
        const auto translation = engine->translate(QStringLiteral("select 'a' || :p from dual"));
        QCOMPARE(translation->statements.size(), std::size_t(1));
        // Only the Oracle target leaves || in the text; the other two rewrite the chain.
        QCOMPARE(translation->statements.front().sql.contains(QLatin1String("||")), target == int(Target::Oracle));
    }
    // An unsupported driver throws a DbError that names it.
    void unknownDriverIsRefused()
    {
        try {
            Engine::forQtDriver(QStringLiteral("QMYSQL"));
            QFAIL("an engine for QMYSQL");
        } catch (const DbError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unsupported database driver 'QMYSQL'"));
        }
        // qtDriverFor trims and ignores case, so " postgresql " maps to QPSQL.
        QCOMPARE(Engine::qtDriverFor(QStringLiteral(" postgresql ")), QStringLiteral("QPSQL"));
        // Names it does not map, ORACLE included, and an empty name all give QSQLITE.
        QCOMPARE(Engine::qtDriverFor(QStringLiteral("ORACLE")), QStringLiteral("QSQLITE"));
        QCOMPARE(Engine::qtDriverFor(QString()), QStringLiteral("QSQLITE"));
    }

    // Arbitrary text from statement fragments: only DbError may come out, the
    // Oracle target gives the text back unchanged, and a statement that
    // translates is never empty.
    void survivesArbitraryText()
    {
        // The fragments include pieces that open literals, comments or blocks without closing
        // them, multi-byte UTF-8 characters and a bare '?'.
        static const char* const fragments[] = {
            "select", " ", "from", "dual", "'", "''", "\"", "(", ")", "||", ":", ":=", ":A", "::", "--", "\n",
            "/*", "*/", "user", "sysdate", "tarco.pkg_tarco.get_empresa", "tarco_fis.empresa", ".", ",", ";",
            "begin", "end", "case", "when", "then", "-", "+", "*", "q'[", "]'", "N'", "set role x identified by",
            "delete", "1.5e", ".5", "\xc3\xa9", "\xf0\x9f\x98\x80", "decode(", "x", "null", "\t", "?", "over"};
        // A fixed seed makes every run try the same texts, so a failure can be reproduced.
        QRandomGenerator random(20240611);
        Translator toSqlite(Target::SQLite, m_catalog);
        Translator toServer(Target::PostgreSQL, m_catalog);
        Translator toOracle(Target::Oracle, m_catalog);
        for (int round = 0; round < 4000; ++round) {
            QString text;
            // bounded's upper end is exclusive, so each text has 1 to 24 fragments.
            const int count = random.bounded(1, 25);
            for (int i = 0; i < count; ++i)
                text += QString::fromUtf8(fragments[random.bounded(int(std::size(fragments)))]);
            // A DbError is an accepted outcome; any other exception, or a changed text from the
            // Oracle target, fails the test.
            try {
                QCOMPARE(sqlOf(*toOracle.translate(text)), QStringList{text});
            } catch (const DbError&) {
            }
            // For the two rewriting targets, every statement of a successful translation must
            // contain more than blanks.
            for (Translator* translator : {&toSqlite, &toServer}) {
                try {
                    const Translation translation = *translator->translate(text);
                    for (const dialect::Statement& statement : translation.statements)
                        QVERIFY2(!statement.sql.trimmed().isEmpty(), qPrintable(text));
                } catch (const DbError&) {
                }
            }
        }
    }

    void handlesLongChainsAndDeepNesting()
    {
        // A chain of 20000 operands must still come back as a single ora_concat call.
        const int operands = 20000;
        const QString chain = QStringLiteral("a || ").repeated(operands - 1) + QStringLiteral("a");
        const Translation longChain = sqlite(QStringLiteral("select ") + chain + QStringLiteral(" x from t"));
        QCOMPARE(longChain.statements.size(), std::size_t(1));
        const QString& sql = longChain.statements.front().sql;
        QVERIFY(sql.startsWith(QLatin1String("select ora_concat(a , a , ")));
        // Each " || " becomes " , " and the statement has no other comma, so a chain of n operands
        // yields n - 1 commas, 19999 here.
        QCOMPARE(sql.count(QLatin1Char(',')), qsizetype(operands - 1));

        const int depth = 128; // the deepest nesting accepted
        const Translation nested = sqlite(QStringLiteral("select ") + QString(depth, '(') + QStringLiteral("a || b")
                                          + QString(depth, ')') + QStringLiteral(" from t"));
        // At the deepest accepted nesting, the innermost chain is still rewritten inside its
        // parentheses.
        QVERIFY(nested.statements.front().sql.contains(QLatin1String("(ora_concat(a , b))")));
    }

    // --- the compatibility functions ---------------------------------------

    void oracleFunctions_data()
    {
        // These expressions run on an embedded database without translation, so they test the
        // compatibility functions themselves.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("p"); // bound to :p
        QTest::addColumn<QVariant>("expected");
        const QVariant none;

        // DECODE treats NULL as equal to NULL, unlike =.
        QTest::newRow("decode: null matches null") << "decode(null, null, 'match', 'other')" << none << QVariant("match");
        // Bound text '0' is compared with the search 0 as a number and matches; the integer and
        // float rows below match the same way.
        QTest::newRow("decode: '0' bound as text matches 0") << "decode(:p, 0, 'zero', 'other')" << QVariant("0") << QVariant("zero");
        QTest::newRow("decode: 0 bound as number") << "decode(:p, 0, 'zero', 'other')" << QVariant(0) << QVariant("zero");
        QTest::newRow("decode: 0.0 bound as float") << "decode(:p, 0, 'zero', 'other')" << QVariant(0.0) << QVariant("zero");
        // When the expression is a number, the search text '01' is read as a number and matches 1.
        QTest::newRow("decode: numeric when expr is a number") << "decode(1, '01', 'a', 'b')" << none << QVariant("a");
        // When both sides are text the comparison is textual, so '1.0' does not match '1'.
        QTest::newRow("decode: text comparison") << "decode('1.0', '1', 'a', 'b')" << none << QVariant("b");
        QTest::newRow("decode: later pair") << "decode('5', '0', 'a', '5', 'b')" << none << QVariant("b");
        QTest::newRow("decode: no default") << "decode(2, 1, 'one')" << none << none;
        // A NULL search never matches a non-null value, so the default is returned.
        QTest::newRow("decode: null search never matches a value") << "decode(1, null, 'n', 'd')" << none << QVariant("d");
        // The result keeps the type of the chosen value, so 2.5 stays real.
        QTest::newRow("decode: returns the value's type") << "typeof(decode(1, 1, 2.5))" << none << QVariant("real");
        // The default branch returns the bound text unchanged.
        QTest::newRow("decode: bound text passes through") << "decode(:p, 0, 'all', :p)" << QVariant("10") << QVariant("10");

        // The '09' model reserves one leading position for the sign, so a positive number starts
        // with a blank: 1 gives " 01".
        QTest::newRow("to_char 1") << "to_char(1, '09')" << none << QVariant(" 01");
        QTest::newRow("to_char 12") << "to_char(12, '09')" << none << QVariant(" 12");
        // A number too wide for the model prints as # in every position, the sign's included:
        // three for '09'.
        QTest::newRow("to_char 123 overflows") << "to_char(123, '09')" << none << QVariant("###");
        // The sign position holds the minus sign.
        QTest::newRow("to_char -1") << "to_char(-1, '09')" << none << QVariant("-01");
        QTest::newRow("to_char -123 overflows") << "to_char(-123, '09')" << none << QVariant("###");
        QTest::newRow("to_char 0") << "to_char(0, '09')" << none << QVariant(" 00");
        // Halves round away from zero: 1.5 gives 02 and 2.5 gives 03.
        QTest::newRow("to_char 1.5 rounds up") << "to_char(1.5, '09')" << none << QVariant(" 02");
        QTest::newRow("to_char 2.5 rounds up") << "to_char(2.5, '09')" << none << QVariant(" 03");
        // With 9 digits a zero still prints as one 0, right-aligned in the model's width plus the
        // sign position.
        QTest::newRow("to_char 0 with 99") << "to_char(0, '99')" << none << QVariant("  0");
        // 999 is three digits plus the sign position, so -5 is padded to four characters.
        QTest::newRow("to_char -5 with 999") << "to_char(-5, '999')" << none << QVariant("  -5");
        // FM removes the padding.
        QTest::newRow("to_char FM09") << "to_char(1, 'FM09')" << none << QVariant("01");
        QTest::newRow("to_char 1.5 with 90.00") << "to_char(1.5, '90.00')" << none << QVariant("  1.50");
        // A 9 before the point prints nothing for a zero integer part, so 0.5 gives two blanks
        // (sign and digit) before ".50".
        QTest::newRow("to_char 0.5 with 9.99") << "to_char(0.5, '9.99')" << none << QVariant("  .50");
        // 1.005 is rounded as the decimal it was written as, giving 1.01 and not the 1.00 that its
        // binary value would round to.
        QTest::newRow("to_char rounds decimals as written") << "to_char(1.005, '9.99')" << none << QVariant(" 1.01");
        // FM with 9s after the point drops trailing zeros as well.
        QTest::newRow("to_char FM drops trailing zeros") << "to_char(1.5, 'FM9.99')" << none << QVariant("1.5");
        // Text that reads as a number, blanks allowed, is formatted like that number.
        QTest::newRow("to_char of a numeric text") << "to_char(' 7', '09')" << none << QVariant(" 07");
        QTest::newRow("to_char of null") << "to_char(null, '09')" << none << none;
        // Without a model the number prints in its shortest form: 5.0 as "5", and -0.5 below as
        // "-.5" with no leading zero.
        QTest::newRow("to_char 5") << "to_char(5)" << none << QVariant("5");
        QTest::newRow("to_char 5.0") << "to_char(5.0)" << none << QVariant("5");
        QTest::newRow("to_char 1.5") << "to_char(1.5)" << none << QVariant("1.5");
        QTest::newRow("to_char 0.5") << "to_char(-0.5)" << none << QVariant("-.5");

        // Blanks around the digits are ignored.
        QTest::newRow("to_number with blanks") << "to_number(' 12 ')" << none << QVariant(12);
        QTest::newRow("to_number decimal") << "to_number('1.5')" << none << QVariant(1.5);
        QTest::newRow("to_number exponent") << "to_number('-2e3')" << none << QVariant(-2000.0);
        QTest::newRow("to_number null") << "to_number(null)" << none << none;
        // Empty text gives NULL, while blanks alone raise an error (see oracleFunctionErrors).
        QTest::newRow("to_number empty is null") << "to_number(:p)" << QVariant("") << none;

        // ora_concat skips NULL arguments; only when every argument is NULL is the result NULL.
        QTest::newRow("concat: null adds nothing") << "ora_concat('Recife', ' - ', :p)" << none << QVariant("Recife - ");
        QTest::newRow("concat: all null is null") << "ora_concat(null, :p)" << none << none;
        // Numbers are printed as Oracle prints them: 5.0 as 5 and 0.25 as .25.
        QTest::newRow("concat: numbers as Oracle prints them") << "ora_concat(10, ' ', 5.0, ' ', 0.25)" << none
                                                               << QVariant("10 5 .25");
    }

    void oracleFunctions()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, p);
        QFETCH(QVariant, expected);
        // A fresh database for each row, so nothing carries over between rows.
        SqliteDatabase db(m_catalog);
        // The map always holds p; run binds only the names a statement declares, so expressions
        // without :p ignore it.
        const QueryResult result = db.run(QStringLiteral("select ") + expression, {{QStringLiteral("p"), p}});
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        const QVariant actual = result.rows.value(0).value(0);
        // Null-ness is compared first, then the printed text, so an integer result and a double
        // expectation of the same value compare equal.
        QCOMPARE(actual.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(actual.toString(), expected.toString());
    }

    void oracleFunctionErrors_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message");
        // Failed conversions report Oracle's invalid-number code.
        const QString invalidNumber = QStringLiteral("ORA-01722: invalid number");
        QTest::newRow("to_number trailing letters") << "to_number('12abc')" << invalidNumber;
        QTest::newRow("to_number letters") << "to_number('abc')" << invalidNumber;
        QTest::newRow("to_number blanks only") << "to_number('  ')" << invalidNumber;
        QTest::newRow("to_number two points") << "to_number('1.2.3')" << invalidNumber;
        // With a numeric search, DECODE converts the expression to a number, so non-numeric text
        // raises an error instead of simply not matching; the next row fails the same way from the
        // other side.
        QTest::newRow("decode non-numeric text against a number") << "decode('x', 0, 'a', 'b')" << invalidNumber;
        QTest::newRow("decode non-numeric search") << "decode(1, 'x', 'a', 'b')" << invalidNumber;
        // DECODE needs at least three arguments.
        QTest::newRow("decode too few arguments") << "decode(1, 2)" << "ORA-00938";
        QTest::newRow("to_char text that is no number") << "to_char('x', '09')" << invalidNumber;
        // A model element outside the supported set, such as D, is refused with a code of its own.
        QTest::newRow("to_char unsupported model") << "to_char(5, '99D99')" << "ORA-01481";
    }

    void oracleFunctionErrors()
    {
        QFETCH(QString, expression);
        QFETCH(QString, message);
        SqliteDatabase db(m_catalog);
        // No bindings, since none of these expressions has a parameter.
        const QueryResult result = db.run(QStringLiteral("select ") + expression);
        QVERIFY2(result.error.contains(message), qPrintable(result.error));
    }
};

// The library's statements, translated and run on the fixture, once per
// engine.
class TestDialectRuns : public QObject {
    Q_OBJECT

public:
    // The target picks the engine; main builds one object per engine, so the same test functions
    // run on both.
    explicit TestDialectRuns(Target target) : m_target(target) {}

private:
    Target m_target;
    // Declared before the databases, so it is destroyed after them; the translators inside them
    // keep reading it.
    Catalog m_catalog;

    // Gives the translators built in the tests the same target as the database.
    Target target() const { return m_target; }

    // Replaced on each database() call, and the assignment destroys the previous in-memory
    // database.
    std::unique_ptr<SqliteDatabase> m_embedded;
    std::unique_ptr<ServerDatabase> m_server; // one database for the class, emptied for each use

    // A fixture without rows.
    EngineDatabase& database()
    {
        // Each embedded call builds a new database, so its tables start empty.
        if (m_target == Target::SQLite) {
            m_embedded = std::make_unique<SqliteDatabase>(m_catalog);
            return *m_embedded;
        }
        // Created on first use only, which comes after initTestCase has had the chance to skip the
        // class.
        if (!m_server)
            m_server = std::make_unique<ServerDatabase>(m_catalog);
        // Emptying also forgets the session's company, so a company set by one test cannot reach
        // another.
        m_server->empty();
        return *m_server;
    }

    // Loads fixture rows through the same translation as the statements under test, and turns a
    // failure into a DbError so the test stops instead of comparing against missing rows.
    static void load(EngineDatabase& db, const QString& oracleBlock)
    {
        const QueryResult result = db.runOracle(oracleBlock);
        if (!result.error.isEmpty())
            throw DbError(result.error);
    }

private slots:
    void initTestCase()
    {
        // The macro comes from the server helper; on the embedded target nothing is skipped.
        if (m_target == Target::PostgreSQL)
            VEN111_SKIP_WITHOUT_SERVER();
        addHostObjects(m_catalog);
    }

    // Oracle's built-ins and operators give Oracle's results.
    void oracleExpressions_data()
    {
        // Unlike TestDialect::oracleFunctions, each expression goes through translation and runs
        // on the target engine, with " x from dual" appended.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("p"); // bound to :p
        QTest::addColumn<QVariant>("expected");
        const QVariant none;

        QTest::newRow("decode: null matches null") << "decode(null, null, 'match', 'other')" << none << QVariant("match");
        QTest::newRow("decode: '0' bound as text matches 0") << "decode(:p, 0, 'zero', 'other')" << QVariant("0") << QVariant("zero");
        QTest::newRow("decode: 0.0 bound as float") << "decode(:p, 0, 'zero', 'other')" << QVariant(0.0) << QVariant("zero");
        // A bound NULL matches a null search; on the server the translation turns this into an IS
        // NULL test.
        QTest::newRow("decode: bound null against null") << "decode(:p, null, 'n', 'v')" << none << QVariant("n");
        QTest::newRow("decode: later pair") << "decode('5', '0', 'a', '5', 'b')" << none << QVariant("b");
        QTest::newRow("decode: no default") << "decode(2, 1, 'one')" << none << none;
        QTest::newRow("decode: bound text passes through") << "decode(:p, 0, 'all', :p)" << QVariant("10") << QVariant("10");
        QTest::newRow("to_char 1") << "to_char(1, '09')" << none << QVariant(" 01");
        QTest::newRow("to_char 123 overflows") << "to_char(123, '09')" << none << QVariant("###");
        QTest::newRow("to_char -1") << "to_char(-1, '09')" << none << QVariant("-01");
        QTest::newRow("to_char 2.5 rounds up") << "to_char(2.5, '09')" << none << QVariant(" 03");
        QTest::newRow("to_char 0.5 with 9.99") << "to_char(0.5, '9.99')" << none << QVariant("  .50");
        // On the server, serverText sends 7.0 as "7".
        QTest::newRow("to_char of a bound number") << "to_char(:p, '09')" << QVariant(7.0) << QVariant(" 07");
        QTest::newRow("to_char 1.5") << "to_char(1.5)" << none << QVariant("1.5");
        QTest::newRow("to_char -0.5") << "to_char(-0.5)" << none << QVariant("-.5");
        // The addition shows the value is numeric on both engines; the server returns it as text,
        // which compares through toString.
        QTest::newRow("to_number with blanks") << "to_number(' 12 ') + 1" << none << QVariant(13);
        QTest::newRow("to_number empty is null") << "to_number(:p)" << QVariant("") << none;
        // With p unbound the last operand is NULL and is skipped, leaving the separator at the
        // end.
        QTest::newRow("concat: null adds nothing") << "'Recife' || ' - ' || :p" << none << QVariant("Recife - ");
        QTest::newRow("concat: all null is null") << "null || :p" << none << none;
        // A bound 5.0 concatenates as "5", not "5.0", on both engines.
        QTest::newRow("concat: bound number") << "'n=' || :p" << QVariant(5.0) << QVariant("n=5");
        // Counts 1 only if '' is NULL after translation.
        QTest::newRow("empty literal is null") << "(select count(*) from dual where '' is null)" << none << QVariant(1);
        // Both fixtures report the same fixed user name.
        QTest::newRow("user") << "user" << none << QVariant("JOAO");
    }

    void oracleExpressions()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, p);
        QFETCH(QVariant, expected);
        EngineDatabase& db = database();
        // The key "p" names :p.
        const QueryResult result =
            db.runOracle(QStringLiteral("select ") + expression + QStringLiteral(" x from dual"), {{"p", p}});
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        const QVariant actual = result.rows.value(0).value(0);
        QCOMPARE(actual.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(actual.toString(), expected.toString());
    }

    void toNumberOrdersNumerically()
    {
        EngineDatabase& db = database();
        // Codes stored as text, so text order (1, 10, 2) differs from numeric order (1, 2, 10).
        load(db, QStringLiteral("BEGIN INSERT INTO tarco_ven.equipe_venda VALUES (1, '10', 'A'), (2, '2', 'B'),"
                                 " (3, '1', 'C'); END;"));
        const QueryResult result = db.runOracle(
            QStringLiteral("select codigo_equipe_venda from tarco_ven.equipe_venda order by TO_NUMBER(codigo_equipe_venda)"));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        // Both engines return the codes as text, so they compare directly with the string rows.
        QCOMPARE(result.rows, (QList<QVariantList>{{"1"}, {"2"}, {"10"}}));
    }

    // Oracle sorts NULLs as the greatest value: last ascending, first
    // descending, unless the item says otherwise; in a query's order and a
    // window's alike.
    void nullsSortAsInOracle_data()
    {
        // Every case sorts the rows 2, NULL and 1 that the union below produces.
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("expected"); // x of each row, "-" for NULL
        QTest::newRow("ascending") << "order by x" << QStringList{"1", "2", "-"};
        QTest::newRow("ASC") << "order by x ASC" << QStringList{"1", "2", "-"};
        QTest::newRow("descending") << "order by x desc" << QStringList{"-", "2", "1"};
        QTest::newRow("by position") << "order by 1 desc" << QStringList{"-", "2", "1"};
        QTest::newRow("NULLS FIRST kept") << "order by x nulls first" << QStringList{"-", "1", "2"};
        QTest::newRow("DESC NULLS LAST kept") << "order by x desc nulls last" << QStringList{"2", "1", "-"};
        // x - x is 0 for both numbers and NULL for the NULL row, which therefore sorts last on the
        // first key; x desc then orders the rest: 2, 1, -.
        QTest::newRow("first of two items") << "order by x - x, x desc" << QStringList{"2", "1", "-"};
        // The constant first key ties every row, so the second key decides, and descending puts
        // NULL first.
        QTest::newRow("second of two items") << "order by length('a'), x desc" << QStringList{"-", "2", "1"};
        QTest::newRow("comment after the direction")
            << "order by x DESC /* ORDER DESC */" << QStringList{"-", "2", "1"};
        QTest::newRow("line comment after the item") << "order by x -- fim\n" << QStringList{"1", "2", "-"};
        // row_number over (order by x desc) numbers NULL 1, 2 as 2 and 1 as 3, and the outer
        // ascending order follows those numbers.
        QTest::newRow("window order") << "order by row_number() over (order by x desc)" << QStringList{"-", "2", "1"};
    }
    void nullsSortAsInOracle()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, expected);
        // The union's subquery has no alias; the server translation supplies one.
        const QueryResult result = database().runOracle(
            QStringLiteral("select x from (select 2 x from dual union all select null from dual union all "
                           "select 1 from dual) ")
            + order);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QStringList actual;
        for (const QVariantList& row : result.rows)
            actual << (row.value(0).isNull() ? QStringLiteral("-") : row.value(0).toString());
        QCOMPARE(actual, expected);
    }

    // --- the library's statements on the fixture ---------------------------

    void companyListRunsAsInOracle()
    {
        EngineDatabase& db = database();
        load(db, kCompanies);
        const QueryResult result = db.runOracle(kEmpresas);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(result.rows.size(), 2); // company 5 is not permitted
        // Rows sort by the built label. Company 1's code prints as " 01" through '09', and the
        // blank after "(" sorts before the "#" of company 123's "(###)", so company 1 comes first.
        QCOMPARE(result.rows[0].value(1).toString(), QStringLiteral("( 01) ALFA LTDA"));
        // Company 1 has no UF in the fixture.
        QVERIFY(result.rows[0].value(2).isNull());
        // City || ' - ' || NULL keeps the city and the separator instead of becoming NULL.
        QCOMPARE(result.rows[0].value(3).toString(), QStringLiteral("Recife - "));
        QCOMPARE(result.rows[0].value(5).toString(), QStringLiteral("E"));
        // 123 is too wide for '09', so its code prints as ###.
        QCOMPARE(result.rows[1].value(1).toString(), QStringLiteral("(###) DELTA"));
        QCOMPARE(result.rows[1].value(3).toString(), QStringLiteral("Olinda - PE"));
    }

    void reportQueryRunsAsInOracle_data()
    {
        QTest::addColumn<QVariant>("agent");
        QTest::addColumn<QVariant>("team");
        QTest::addColumn<QStringList>("expected"); // team|agent label|table|received|commission|lines

        // Agent 20, team 2, table 7: of order 3's two ledger rows only the one inside the date
        // range counts, giving 100 received and 5 commission; order 4 belongs to company 2 and is
        // filtered out.
        const QString beto = QStringLiteral("2|20 BETO|7|100|5|1");
        // Agent 10 at rate 5, table 7: order 1's credit of 1000 and 50 minus its debit of 200 and
        // 10 gives 800 and 40; the window counts 2 rows because the agent has two rates.
        const QString anaAt5 = QStringLiteral("10|10 ANA|7|800|40|2");
        // The same agent at rate 3, table 8: a single credit of 500 and 15.
        const QString anaAt3 = QStringLiteral("10|10 ANA|8|500|15|2");
        // Team 2 sorts before team 10 because the report orders by TO_NUMBER of the text code;
        // agent 0.0 and team "0" make both DECODE filters keep every row.
        QTest::newRow("every agent and team, team '0' bound as text")
            << QVariant(0.0) << QVariant("0") << QStringList{beto, anaAt5, anaAt3};
        QTest::newRow("one team") << QVariant(0.0) << QVariant("10") << QStringList{anaAt5, anaAt3};
        QTest::newRow("one agent") << QVariant(20.0) << QVariant("0") << QStringList{beto};
        // Agent 20 is not in team 10, so nothing comes back.
        QTest::newRow("no match") << QVariant(20.0) << QVariant("10") << QStringList{};
    }

    void reportQueryRunsAsInOracle()
    {
        QFETCH(QVariant, agent);
        QFETCH(QVariant, team);
        QFETCH(QStringList, expected);
        EngineDatabase& db = database();
        load(db, kCommissions);
        // Keys are lower case although the statement writes :EQUIPE_REGIAO, because the translator
        // lower-cases parameter names; the dates are text and the codes doubles.
        const QueryResult result = db.runOracle(kRelatorio, {{"codigo_empresa", 1.0},
                                                             {"codigo_representante", agent},
                                                             {"data_inicial", "2024-01-01 00:00:00"},
                                                             {"data_final", "2024-01-31 00:00:00"},
                                                             {"equipe_regiao", team}});
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QStringList actual;
        for (const QVariantList& row : result.rows) {
            // Picks, by position, the team, agent label, table number, received total, commission
            // total and window count.
            actual << QStringList{row[0].toString(), row[4].toString(), row[7].toString(), row[12].toString(),
                                  row[13].toString(), row[14].toString()}
                          .join(QLatin1Char('|'));
            // Every row carries USER as its usuario column.
            QCOMPARE(row[15].toString(), QStringLiteral("JOAO"));
        }
        QCOMPARE(actual, expected);
    }

    void blocksRunTheirRoutines()
    {
        EngineDatabase& db = database();
        load(db, kCompanies);
        // The company is bound as a double; on the server serverText sends "123".
        QueryResult result = db.runOracle(QStringLiteral("BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;"),
                                          {{"empresa", 123.0}});
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        result = db.runOracle(QStringLiteral("select TARCO.PKG_TARCO.Get_Empresa EMPRESA from dual"));
        // The routine written without parentheses reads back the company stored by the block.
        QCOMPARE(result.rows.value(0).value(0).toLongLong(), 123);
        result = db.runOracle(QStringLiteral("SELECT RAZAO_SOCIAL FROM TARCO_FIS.EMPRESA\n"
                                             " WHERE CODIGO_EMPRESA = TARCO.PKG_TARCO.GET_EMPRESA"));
        QCOMPARE(result.rows, (QList<QVariantList>{{"DELTA"}}));

        const QString count = QStringLiteral("select count(*) from TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO");
        // The recording routine inserts one row through the same connection.
        result = db.runOracle(QStringLiteral("BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(db.runOracle(count).rows.value(0).value(0).toInt(), 1);
        // The clearing block runs two statements, the routine and then the DELETE, so the table
        // ends empty.
        result = db.runOracle(QStringLiteral("BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
                                             "  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"));
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(db.runOracle(count).rows.value(0).value(0).toInt(), 0);
    }

    // Every statement the library sends, translated and prepared against the
    // host schema.
    void hostStatementsPrepare_data()
    {
        QTest::addColumn<QString>("oracle");
        QTest::addColumn<int>("kind");
        const int select = int(Kind::Select);
        const int command = int(Kind::Command);
        const int block = int(Kind::Block);

        QTest::newRow("session rows") << "select * from tarco.tarco_session where name like '*BDE*%' order by n_value"
                                      << select;
        QTest::newRow("session delete") << "delete tarco.tarco_session where name like '*BDE*%'" << command;
        // A password of 29 characters built from a repeated pattern.
        QTest::newRow("role") << "SET ROLE TARCO_USER IDENTIFIED BY " + QStringLiteral("A1B2C3D4E5").repeated(3).left(29)
                              << command;
        QTest::newRow("nls") << "BEGIN TARCO.SET_NLS_PARAMETERS; END;" << block;
        QTest::newRow("set company") << "BEGIN TARCO.PKG_TARCO.SET_EMPRESA(:empresa); END;" << block;
        QTest::newRow("company name")
            << "select RAZAO_SOCIAL NOME from TARCO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa" << select;
        QTest::newRow("company logo")
            << "SELECT LOGOTIPO FROM TARCO_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TARCO.PKG_TARCO.GET_EMPRESA" << select;
        // Positional :1, bound by the name "1".
        QTest::newRow("field lookup")
            << "SELECT NOME FROM TARCO_FIN.REGIAO_VENDA WHERE SEQUENCIAL_REGIAO_VENDA = :1" << select;
        QTest::newRow("field lookup with condition")
            << "SELECT NOME FROM TARCO_FIN.REGIAO_VENDA WHERE SEQUENCIAL_REGIAO_VENDA = :1\nAND (NOME <> 'X')" << select;
        QTest::newRow("current company") << "select TARCO.PKG_TARCO.Get_Empresa EMPRESA from dual" << select;
        QTest::newRow("server time") << "SELECT SYSDATE \"Data\" FROM DUAL" << select;
        QTest::newRow("record inconsistencies")
            << "BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;" << block;
        QTest::newRow("clear inconsistencies")
            << "BEGIN  TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;"
               "  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"
            << block;
        QTest::newRow("error message") << "select tarco.pkg_erro.mensagem_erro(:1) mensagem from dual" << select;
        QTest::newRow("inconsistencies") << "select i.*,\n       substr(i.descricao_erro, 1, 250) descricao\n"
                                            "  from tarco_fis.inconsistencia_contabilizacao i\norder by i.data,\n"
                                            "         i.especie\n "
                                         << select;
        QTest::newRow("companies") << kEmpresas << select;
        QTest::newRow("region permission")
            << "SELECT R.VISUALIZAR_REGIOES FROM TARCO_RH.FUNCIONARIO R\nWHERE R.USERNAME = USER" << select;
        QTest::newRow("team lookup") << kEquipesLookup << select;
        QTest::newRow("all regions lookup") << kTodasRegioesLookup << select;
        QTest::newRow("user's regions lookup") << kRegioesDoUsuarioLookup << select;
        // The condition refers to the inner statement's quoted aliases and contains a doubled
        // quote.
        QTest::newRow("team lookup in the dialog")
            << lookupLayout(kEquipesLookup, "WHERE \"Descricao\" LIKE '%d''a' ", "ORDER BY \"Código\"") << select;
        QTest::newRow("region lookup in the dialog")
            << lookupLayout(kTodasRegioesLookup, "WHERE Upper(\"Nome\") LIKE 'SUL%' ", "") << select;
        // This layout aliases the subquery itself, so the server translation adds no alias.
        QTest::newRow("multi-select layout")
            << "SELECT T.*  FROM (\n" + kRegioesDoUsuarioLookup + "\n) T \n/* Clausula WHERE */\n/* Clausula ORDER BY */"
            << select;
        QTest::newRow("team check")
            << "select /*PRG #312*/ e.id_equipe_venda\n     , e.Descricao\n  from tarco_ven.equipe_venda e ,\n"
               "       tarco_ven.equipe_venda_usuario eu\n where e.id_equipe_venda = eu.id_equipe_venda\n"
               "   and e.codigo_equipe_venda = :codigo_equipe_venda\n   and eu.username = user"
            << select;
        QTest::newRow("region check")
            << "SELECT /*PRG #312*/ DISTINCT RV.SEQUENCIAL_REGIAO_VENDA\n      ,RV.NOME\n"
               "  FROM TARCO_FIN.REGIAO_VENDA RV\n      ,TARCO_FIN.REGIAO_USUARIO RU\n"
               " WHERE RV.SEQUENCIAL_REGIAO_VENDA = RU.SEQUENCIAL_REGIAO_VENDA\n"
               "   AND RU.USUARIO                 = USER\n"
               "   AND RV.SEQUENCIAL_REGIAO_VENDA = :SEQUENCIAL_REGIAO_VENDA"
            << select;
        // The team literal is passed already quoted.
        QTest::newRow("team agents lookup") << agentesDaEquipeLookup("'0'") << select;
        // A doubled quote inside the team literal, wrapped in the dialog's layout.
        QTest::newRow("team agents lookup, quote in the team")
            << lookupLayout(agentesDaEquipeLookup("'1''2'"), "WHERE Upper(\"Nome Fantasia\") LIKE '%A%' ", "")
            << select;
        QTest::newRow("all regions agents lookup") << agentesDaRegiaoLookup(false) << select;
        QTest::newRow("user's regions agents lookup") << agentesDaRegiaoLookup(true) << select;
        QTest::newRow("agent check, team mode") << kAgenteCheckEquipe << select;
        QTest::newRow("agent check, region mode") << kAgenteCheckRegiao << select;
        QTest::newRow("report") << kRelatorio << select;
    }

    void hostStatementsPrepare()
    {
        QFETCH(QString, oracle);
        QFETCH(int, kind);
        EngineDatabase& db = database();
        // A translator separate from the database's own, with the same target and catalog.
        Translator translator(target(), m_catalog);
        const Translation translation = *translator.translate(oracle);
        QCOMPARE(kindName(translation.kind), kindName(Kind(kind)));
        QVERIFY(!translation.statements.empty());
        // Each statement must prepare on its own; the embedded check also refuses a statement that
        // carries a second one in its tail.
        for (const dialect::Statement& statement : translation.statements) {
            const QString error = db.prepareError(statement);
            QVERIFY2(error.isEmpty(), qPrintable(error + QStringLiteral("\n") + statement.sql));
        }
    }
};

int main(int argc, char* argv[])
{
    // The application object exists for the whole run of all three test objects.
    QCoreApplication app(argc, argv);
    TestDialect translation;
    TestDialectRuns embedded(Target::SQLite);
    TestDialectRuns server(Target::PostgreSQL);
    // testclasses::run receives all three objects with the command line; the server object skips
    // itself in initTestCase when no server is configured.
    return testclasses::run({&translation, &embedded, &server}, argc, argv);
}
#include "tst_dialect.moc"
