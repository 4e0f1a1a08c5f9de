/*
 * Generates the demo rows, which depend only on options.seed through Random. Fixed tables of
 * companies, accounts, species, teams, agents and users are written first, followed by rows whose
 * counts scale with options.size and options.commissionEntries. Generator::run calls its steps in
 * a set order because later steps read what earlier ones kept in members: team ids and agents for
 * the users, price tables and customers for the orders, orders and released titles for the
 * commission entries. Dates are bound as texts built once and indexed by their day offset from
 * firstDay. userNames exposes the fixed user list so that database creation can add matching
 * engine users.
 */
#include "demo_data.h"

#include "demo_logos.h"
#include "random.h"
#include "statement.h"

#include "platform/db/db_error.h"

#include <QHash>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace hostdb::demo {

namespace {

// --- fixed master data -----------------------------------------------------

enum class Logo { None, Plain, WithHeader };

// One fixed company. uf may be null, and orderEntryFilter is written to the sales parameters of
// that company.
struct CompanyData {
    int code;
    const char* name;
    const char* tradeName;
    const char* cnpj;
    const char* city;
    const char* uf;
    const char* orderEntryFilter;
    Logo logo;
};

// The third company has no uf, so utf8 gives a null string for it; its lower-case filter "r"
// differs from the second company's "R" only in case.
const CompanyData kCompanies[] = {
    {kCompanyTeams, "TARCO ALIMENTOS S.A.", "TARCO", "12.345.678/0001-90", "Chapecó", "SC", "E", Logo::WithHeader},
    {kCompanyRegions, "Frigorífico São Jorge Ltda", "São Jorge", "23.456.789/0001-01", "Concórdia", "SC", "R",
     Logo::Plain},
    {kCompanyLowerCaseR, "LATICINIOS BOA ESPERANCA LTDA", "BOA ESPERANÇA", "34.567.890/0001-12", "Recife", nullptr, "r",
     Logo::None},
};

struct AccountData {
    const char* account;
    const char* description;
    int analytic;
};

const AccountData kAccounts[] = {
    {"1", "ATIVO", 0},
    {"1.1", "ATIVO CIRCULANTE", 0},
    {"1.1.1", "DISPONÍVEL", 0},
    {"1.1.1.02", "BANCOS CONTA MOVIMENTO", 1},
    {"1.1.2", "CRÉDITOS", 0},
    {"1.1.2.01", "CLIENTES", 1},
    {"2", "PASSIVO", 0},
    {"2.1.3", "OBRIGAÇÕES COM TERCEIROS", 0},
    {"2.1.3.02", "COMISSÕES A PAGAR", 1},
    {"3", "RECEITAS", 0},
    {"3.1", "RECEITA BRUTA", 0},
    {"3.1.1.01", "VENDA DE PRODUTOS", 1},
    {"4", "DESPESAS", 0},
    {"4.2.1.05", "COMISSÕES SOBRE VENDAS", 1},
};

// A posting kind with its document prefix and its debit and credit accounts, all of which are
// analytic accounts in kAccounts.
struct PostingKind {
    const char* kind;
    const char* documentPrefix;
    const char* debit;
    const char* credit;
};

const PostingKind kPostingKinds[] = {
    {"NOTA FISCAL DE SAÍDA", "NF", "1.1.2.01", "3.1.1.01"},
    {"RECEBIMENTO DE TÍTULO", "TIT", "1.1.1.02", "1.1.2.01"},
    {"COMISSÃO DE REPRESENTANTE", "CCA", "4.2.1.05", "2.1.3.02"},
};

// Kinds of commission entry.
constexpr int kSpeciesCommission = 1; // credit
constexpr int kSpeciesReversal = 2;   // debit
constexpr int kSpeciesReturn = 3;     // debit
constexpr int kSpeciesComplement = 4; // credit

struct TeamData {
    const char* code;
    const char* description;
};

// Team codes are text. Generated teams get codes from 10 + i - 2, so the first one, i = 3, is "11"
// and does not clash with "10".
const TeamData kTeams[] = {
    {"1", "EQUIPE VAREJO"},
    {"2", "EQUIPE ATACADO"},
    {"10", "EQUIPE FOOD SERVICE"},
};

// Five names; regions numbered above five get a generated name instead.
const char* const kRegionNames[] = {"REGIÃO SUL", "REGIÃO SUDESTE", "REGIÃO NORDESTE", "REGIÃO CENTRO-OESTE",
                                    "REGIÃO NORTE"};

// teams holds team codes, which agents() turns into ids; an ownRate of 0 means the agent has no
// rate of its own.
struct AgentData {
    int code;
    const char* name;
    std::vector<const char*> teams; // team codes
    std::vector<int> regions;
    double ownRate; // 0: none
};

// The generator tests for these codes by name: the single-line agent, the agent with more debits
// and the agent who is also a user.
const AgentData kNamedAgents[] = {
    {kAgentInTwoTeams, "Carlos Menezes", {"1", "10"}, {1, 2}, 2.75},
    {kAgentMoreDebits, "Rogério Antunes", {"2"}, {3}, 0},
    {kAgentSingleLine, "Helena Martins", {"1"}, {1}, 0},
    {kAgentWhoIsUser, "Paulo Roberto Dias", {"2"}, {2}, 1.5},
};

// A regionsFlag sentinel that is bound as NULL instead of a number.
constexpr int kNullFlag = -1;

enum class Employee { None, Own, TheAgent };

struct UserData {
    const char* name;
    Employee employee; // none, an employee row of his own, or the agent's person
    const char* employeeName;
    int regionsFlag;                                // VISUALIZAR_REGIOES, kNullFlag for NULL
    std::vector<int> companies;                     // TARCO.USUARIO_EMPRESA
    std::vector<std::pair<const char*, int>> teams; // team code, VISUALIZA_PEDIDO_EQUIPE
    std::vector<int> regions;                       // TARCO_FIN.REGIAO_USUARIO
};

// REPRES has an employee row that reuses the agent's person; CONSULTA has no employee row;
// GERENTE's regions flag is NULL.
const UserData kUsers[] = {
    {"ADMIN", Employee::Own, "Administrador do Sistema", 1, {1, 2, 3}, {{"1", 1}, {"2", 1}, {"10", 1}}, {}},
    {"VENDAS", Employee::Own, "Vanessa Prado", 0, {1, 2}, {{"1", 1}, {"10", 1}}, {1, 2}},
    {"REPRES", Employee::TheAgent, nullptr, 0, {1, 2}, {{"2", 0}}, {2}},
    {"SUPERVISOR", Employee::Own, "Sérgio Lima", 2, {1, 2, 3}, {{"1", 1}, {"2", 1}}, {3}},
    {"GERENTE", Employee::Own, "Gustavo Reis", kNullFlag, {2, 3}, {{"10", 0}}, {1, 4}},
    {"CONSULTA", Employee::None, nullptr, 0, {1, 3}, {{"1", 1}}, {1}},
};

const char* const kFirstNames[] = {"Ana",    "Bruno",    "Carla",  "Diego",  "Elisa", "Fábio",   "Gabriela",
                                   "Heitor", "Isabel",   "João",   "Karina", "Lucas", "Mariana", "Nelson",
                                   "Otávio", "Patrícia", "Renato", "Sílvia", "Tiago", "Vânia"};
const char* const kSurnames[] = {"Almeida", "Barbosa", "Cardoso",  "Dias",     "Esteves",  "Ferreira", "Gonçalves",
                                 "Honório", "Lima",    "Machado",  "Nogueira", "Oliveira", "Pereira",  "Queiroz",
                                 "Ribeiro", "Santos",  "Teixeira", "Uchôa",    "Vieira",   "Zanella"};
const char* const kBusinesses[] = {"Supermercados", "Mercearia",   "Distribuidora",
                                   "Atacadista",    "Restaurante", "Padaria"};

struct City {
    const char* name;
    const char* uf;
};
const City kCities[] = {{"Chapecó", "SC"}, {"Curitiba", "PR"}, {"Porto Alegre", "RS"},   {"São Paulo", "SP"},
                        {"Recife", "PE"},  {"Goiânia", "GO"},  {"Belo Horizonte", "MG"}, {"Londrina", "PR"}};

const char* const kTableNames[] = {"TABELA VAREJO", "TABELA ATACADO", "TABELA PROMOCIONAL"};
// Cycled by table index, so the table at index k gets kTableRates[k % 5].
const double kTableRates[] = {2.0, 2.5, 3.0, 1.5, 3.5};
const double kAgentRates[] = {1.75, 2.25, 4.0};

// Turns nullptr into a null QString rather than reading it as text.
QString utf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// --- generated rows kept for later tables ------------------------------------

struct Agent {
    int code;
    std::vector<int> teamIds;
    std::vector<int> regions;
    double ownRate;
};

struct PriceTable {
    qint64 key;
    double rate;
};

// rate is the commission rate chosen for the order; every commission entry on the order reuses it.
struct Order {
    qint64 key;
    int company;
    int agent;
    double rate;
};

// A title paid in time for its commission to be released within the year.
struct ReleasedTitle {
    qint64 key;
    // The index of the order being billed when the title was released, which is m_orders.size() -
    // 1 at that moment.
    qint32 order; // index into the orders
    qint64 paidCents;
    // A day offset that releaseCommission keeps within [0, yearDays).
    qint32 releaseDay;
};

// Quantities are held in thousandths and amounts in cents as integers, and they are divided only
// when bound.
struct OrderDraft {
    const Agent* agent = nullptr;
    int company = 0;
    qint64 priceTable = 0;
    double rate = 0;
    qint64 day = 0;
    qint64 quantityMilli = 0;
    qint64 weightCents = 0;
    qint64 valueCents = 0;
    bool billed = false;
};

// Amounts in cents and days as offsets from firstDay; a paidCents of 0 means unpaid.
struct Installment {
    qint64 valueCents = 0;
    qint64 dueDay = 0;
    qint64 paidDay = 0;
    qint64 paidCents = 0;
};

// percentOfPayment is the share of the title's paid amount that becomes the entry's base value.
struct EntryKind {
    int species;
    int percentOfPayment;
};

class Generator {
public:
    // m_size is at least 1. m_yearDays is the length of the year from firstDay, for example 366
    // for the default 2024-01-01 start.
    Generator(sqlite3* db, const DemoOptions& options)
        : m_db(db), m_options(options), m_size(qMax(1, options.size)), m_random(options.seed),
          m_yearDays(int(options.firstDay.daysTo(options.firstDay.addYears(1))))
    {
        buildDayTexts();
    }

    void run()
    {
        // The order is required: users needs the agents, orders needs agents, price tables and
        // customers, and commissionEntries needs the titles released while billing.
        companies();
        commissionSpecies();
        teamsAndRegions();
        agents();
        users();
        priceTables();
        customers();
        orders();
        commissionEntries();
        postings();
    }

private:
    // Days are counted from options.firstDay. The texts cover from 120 days
    // before it (price tables, the first orders) to 200 days after the year
    // (installments still to fall due).
    static constexpr int kFirstDayOffset = -120;

    void buildDayTexts()
    {
        // Index 0 holds day -120, so a 366-day year yields 686 texts in "yyyy-MM-dd 00:00:00"
        // form.
        for (int day = kFirstDayOffset; day < m_yearDays + 200; ++day)
            m_dayTexts.push_back(m_options.firstDay.addDays(day).toString(QStringLiteral("yyyy-MM-dd")).toUtf8()
                                 + " 00:00:00");
    }

    // The offset must lie in [-120, yearDays + 200). The latest use is a payment up to yearDays +
    // 72 days, from an order day up to yearDays - 31, plus 3, 90 and 10.
    const QByteArray& day(qint64 offset) const { return m_dayTexts[size_t(offset - kFirstDayOffset)]; }

    QString personName()
    {
        return utf8(m_random.pick(kFirstNames)) + QLatin1Char(' ') + utf8(m_random.pick(kSurnames));
    }

    QString cnpj()
    {
        // Random digit groups in the CNPJ layout; no check digits are computed.
        return QStringLiteral("%1.%2.%3/0001-%4")
            .arg(m_random.between(10, 99))
            .arg(m_random.between(100, 999))
            .arg(m_random.between(100, 999))
            .arg(m_random.between(10, 99));
    }

    // --- companies and accounting ----------------------------------------------

    void companies()
    {
        Statement insertCompany(m_db, "INSERT INTO tarco_fis__empresa (codigo_empresa, razao_social, nome_fantasia,"
                                      " cnpj, cidade, uf, logotipo) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        Statement insertParameters(m_db, "INSERT INTO tarco_ven__parametros (codigo_empresa, filtro_digitacao_pedido)"
                                         " VALUES (?1, ?2)");
        Statement insertAccount(m_db, "INSERT INTO tarco_fis__plano_conta (codigo_empresa, conta_contabil, descricao,"
                                      " analitica) VALUES (?1, ?2, ?3, ?4)");
        for (const CompanyData& company : kCompanies) {
            insertCompany.bind(1, company.code).bind(2, utf8(company.name)).bind(3, utf8(company.tradeName));
            insertCompany.bind(4, utf8(company.cnpj)).bind(5, utf8(company.city)).bind(6, utf8(company.uf));
            insertCompany.bindBlob(7, logo(company)).run();
            insertParameters.bind(1, company.code).bind(2, utf8(company.orderEntryFilter)).run();
            // Every company gets the same chart of accounts.
            for (const AccountData& a : kAccounts)
                insertAccount.bind(1, company.code)
                    .bind(2, a.account)
                    .bind(3, utf8(a.description))
                    .bind(4, a.analytic)
                    .run();
        }
    }

    static QByteArray logo(const CompanyData& company)
    {
        switch (company.logo) {
        case Logo::Plain:
            return logoBitmap(company.code);
        case Logo::WithHeader:
            return withGraphicFieldHeader(logoBitmap(company.code));
        case Logo::None:
            break;
        }
        // Logo::None stores an empty byte array.
        return QByteArray();
    }

    void commissionSpecies()
    {
        Statement insert(m_db, "INSERT INTO tarco_fin__especie_comissao (sequencial_especie_comissao, descricao,"
                               " operacao) VALUES (?1, ?2, ?3)");
        // The ids are fixed so that commission entries can refer to the species by the constants
        // above.
        insert.bind(1, kSpeciesCommission).bind(2, "COMISSÃO SOBRE RECEBIMENTO").bind(3, "C").run();
        insert.bind(1, kSpeciesReversal).bind(2, "ESTORNO DE COMISSÃO").bind(3, "D").run();
        insert.bind(1, kSpeciesReturn).bind(2, "DEVOLUÇÃO DE MERCADORIA").bind(3, "D").run();
        insert.bind(1, kSpeciesComplement).bind(2, "COMISSÃO COMPLEMENTAR").bind(3, "C").run();
    }

    // --- sales organisation ----------------------------------------------------

    void teamsAndRegions()
    {
        Statement team(m_db, "INSERT INTO tarco_ven__equipe_venda (id_equipe_venda, codigo_equipe_venda, descricao)"
                             " VALUES (?1, ?2, ?3)");
        // There are three fixed teams plus three per extra size step: size 1 gives 3 teams, and
        // size 2 gives 6, the extra ones coded "11", "12" and "13".
        m_teamCount = int(std::size(kTeams)) + 3 * (m_size - 1);
        for (int i = 0; i < m_teamCount; ++i) {
            const bool predefined = i < int(std::size(kTeams));
            const QString code = predefined ? utf8(kTeams[i].code) : QString::number(10 + i - 2);
            const QString description =
                predefined ? utf8(kTeams[i].description) : QStringLiteral("EQUIPE REGIONAL ") + code;
            // Ids follow creation order from 1. m_teamIds maps each code to its id for agents and
            // users.
            const int id = i + 1;
            team.bind(1, id).bind(2, code).bind(3, description).run();
            m_teamIds.insert(code, id);
        }
        Statement region(m_db, "INSERT INTO tarco_fin__regiao_venda (sequencial_regiao_venda, nome) VALUES (?1, ?2)");
        // Four regions per size. Size 1 uses the first four names, size 2 adds the fifth name and
        // then "REGIÃO ESPECIAL 6" to 8.
        m_regionCount = 4 * m_size;
        for (int number = 1; number <= m_regionCount; ++number) {
            const QString name = number <= int(std::size(kRegionNames))
                                     ? utf8(kRegionNames[number - 1])
                                     : QStringLiteral("REGIÃO ESPECIAL %1").arg(number);
            region.bind(1, number).bind(2, name).run();
        }
    }

    qint64 newEntity(const QString& name, const QString& tradeName, bool company)
    {
        // The insert is prepared once, on the first call, and reused. Entity ids run from 1 in
        // call order, and every entity gets a random city and CNPJ.
        if (!m_entity) {
            m_entity.emplace(m_db, "INSERT INTO tarco__entidade (id_entidade, tipo_pessoa, razao_social,"
                                   " nome_fantasia, cnpj_cpf, cidade, uf) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        }
        const City& city = m_random.pick(kCities);
        const qint64 id = ++m_lastEntity;
        m_entity->bind(1, id).bind(2, company ? "J" : "F").bind(3, name).bind(4, tradeName);
        m_entity->bind(5, cnpj()).bind(6, utf8(city.name)).bind(7, utf8(city.uf)).run();
        return id;
    }

    void agents()
    {
        // Named agents come first, so kAgentWhoIsUser exists when users() reads its name and
        // entity.
        for (const AgentData& agent : kNamedAgents) {
            std::vector<int> teamIds;
            for (const char* code : agent.teams)
                teamIds.push_back(m_teamIds.value(utf8(code)));
            addAgent(agent.code, utf8(agent.name), teamIds, agent.regions, agent.ownRate);
        }
        for (int i = 0; i < 6 * m_size; ++i) {
            // Even-numbered generated agents cycle own rates 1.75, 2.25 and 4.0 (i = 0, 2, 4); odd
            // ones get none. Teams and regions are assigned round-robin by i.
            const double ownRate = i % 2 == 0 ? kAgentRates[size_t(i / 2) % std::size(kAgentRates)] : 0;
            addAgent(100 + i, personName(), {1 + i % m_teamCount}, {1 + i % m_regionCount}, ownRate);
        }
    }

    void addAgent(int code, const QString& name, const std::vector<int>& teamIds, const std::vector<int>& regions,
                  double ownRate)
    {
        const qint64 entity = newEntity(name + QStringLiteral(" Representações Ltda"), name, true);
        Statement agent(m_db, "INSERT INTO tarco_fin__representante (codigo_representante, id_entidade,"
                              " nome_fantasia, razao_social, aliquota_comissao, ativo)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, 1)");
        agent.bind(1, code)
            .bind(2, entity)
            .bind(3, name.toUpper())
            .bind(4, name + QStringLiteral(" Representações Ltda"));
        (ownRate > 0 ? agent.bind(5, ownRate) : agent.bindNull(5)).run();

        Statement member(m_db, "INSERT INTO tarco_ven__equipe_venda_membro (id_equipe_venda, codigo_representante)"
                               " VALUES (?1, ?2)");
        for (int team : teamIds)
            member.bind(1, team).bind(2, code).run();
        Statement region(m_db, "INSERT INTO tarco_fin__regiao_representante (sequencial_regiao_venda,"
                               " codigo_representante) VALUES (?1, ?2)");
        for (int number : regions)
            region.bind(1, number).bind(2, code).run();

        // Kept for order drafting; the entity and name maps let addEmployee reuse this agent's
        // person for REPRES.
        m_agents.push_back({code, teamIds, regions, ownRate});
        m_agentEntities.insert(code, entity);
        m_agentNames.insert(code, name);
    }

    // --- users: employees and their permissions ------------------------------

    void users()
    {
        for (const UserData& account : kUsers)
            addUser(account);
        // Employees generated beyond the fixed users have no username and a regions flag of 0.
        Statement employee(m_db, "INSERT INTO tarco_rh__funcionario (id_funcionario, nome, username, id_entidade,"
                                 " visualizar_regioes) VALUES (?1, ?2, NULL, ?3, 0)");
        for (int i = 0; i < 3 * m_size; ++i) {
            const QString name = personName();
            employee.bind(1, ++m_lastEmployee).bind(2, name).bind(3, newEntity(name, QString(), false)).run();
        }
    }

    void addUser(const UserData& account)
    {
        const QString user = utf8(account.name);
        if (account.employee != Employee::None)
            addEmployee(account);

        Statement company(m_db, "INSERT INTO tarco__usuario_empresa (username, codigo_empresa) VALUES (?1, ?2)");
        for (int code : account.companies)
            company.bind(1, user).bind(2, code).run();
        Statement team(m_db, "INSERT INTO tarco_ven__equipe_venda_usuario (id_equipe_venda, username,"
                             " visualiza_pedido_equipe) VALUES (?1, ?2, ?3)");
        for (const auto& [code, seesTeam] : account.teams)
            team.bind(1, m_teamIds.value(utf8(code))).bind(2, user).bind(3, seesTeam).run();
        // ADMIN also sees every generated team beyond the three fixed ones.
        if (user == QLatin1String("ADMIN")) { // every further team of a larger database
            for (int id = int(std::size(kTeams)) + 1; id <= m_teamCount; ++id)
                team.bind(1, id).bind(2, user).bind(3, 1).run();
        }
        Statement region(m_db, "INSERT INTO tarco_fin__regiao_usuario (sequencial_regiao_venda, usuario)"
                               " VALUES (?1, ?2)");
        for (int number : account.regions)
            region.bind(1, number).bind(2, user).run();
    }

    void addEmployee(const UserData& account)
    {
        const bool isAgent = account.employee == Employee::TheAgent;
        // For REPRES the employee is the agent's own person, so no new entity is created.
        const QString name = isAgent ? m_agentNames.value(kAgentWhoIsUser) : utf8(account.employeeName);
        const qint64 entity = isAgent ? m_agentEntities.value(kAgentWhoIsUser) : newEntity(name, QString(), false);
        Statement employee(m_db, "INSERT INTO tarco_rh__funcionario (id_funcionario, nome, username, id_entidade,"
                                 " visualizar_regioes) VALUES (?1, ?2, ?3, ?4, ?5)");
        employee.bind(1, ++m_lastEmployee).bind(2, name).bind(3, utf8(account.name)).bind(4, entity);
        (account.regionsFlag == kNullFlag ? employee.bindNull(5) : employee.bind(5, account.regionsFlag)).run();
    }

    // --- price tables and customers ----------------------------------------------

    void priceTables()
    {
        Statement insert(m_db, "INSERT INTO tarco_ven__tabela_preco (sequencial_tabela_preco, codigo_empresa,"
                               " numero_tabela, descricao, aliquota_comissao, data_inicio_vigencia)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        qint64 key = 0;
        for (const CompanyData& company : kCompanies) {
            // Each company gets 2 + size tables. Table k is numbered 100 * code + k + 1, takes a
            // fixed name while k < 3 and is valid from day -90.
            for (int k = 0; k < 2 + m_size; ++k) {
                const int number = 100 * company.code + k + 1;
                const QString description =
                    k < int(std::size(kTableNames)) ? utf8(kTableNames[k]) : QStringLiteral("TABELA %1").arg(number);
                const double rate = kTableRates[size_t(k) % std::size(kTableRates)];
                insert.bind(1, ++key).bind(2, company.code).bind(3, number).bind(4, description).bind(5, rate);
                insert.bindUtf8(6, day(-90)).run();
                m_priceTables[company.code].push_back({key, rate});
            }
        }
    }

    void customers()
    {
        // 40 customers per size, each a company entity named after a business and a surname.
        for (int i = 0; i < 40 * m_size; ++i) {
            const QString surname = utf8(m_random.pick(kSurnames));
            const QString business = utf8(m_random.pick(kBusinesses));
            m_customers.push_back(newEntity(business + QLatin1Char(' ') + surname + QStringLiteral(" Ltda"),
                                            business + QLatin1Char(' ') + surname, true));
        }
    }

    // --- orders, invoices, titles --------------------------------------------------

    qint64 orderCount() const { return qMax<qint64>(100 * m_size, m_options.commissionEntries * 2 / 5); }

    void orders()
    {
        Statement order(m_db, "INSERT INTO tarco_ven__pedido (sequencial_pedido, codigo_empresa, numero_pedido,"
                              " data_pedido, id_entidade, codigo_representante, id_equipe_venda,"
                              " sequencial_regiao_venda, sequencial_romaneio, sequencial_tabela_preco,"
                              " aliquota_comissao, quantidade, peso, valor_total, situacao)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
        Statement invoice(m_db, "INSERT INTO tarco_ven__nota_fiscal (sequencial_nota_fiscal, codigo_empresa,"
                                " sequencial_pedido, numero_nota, serie, data_emissao, quantidade, peso, valor_total,"
                                " valor_recebido) VALUES (?1, ?2, ?3, ?4, '1', ?5, ?6, ?7, ?8, ?9)");
        Statement title(m_db, "INSERT INTO tarco_fin__titulo_receber (sequencial_titulo_receber, codigo_empresa,"
                              " sequencial_nota_fiscal, numero_titulo, parcela, data_emissao, data_vencimento, valor,"
                              " valor_recebido, data_recebimento) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        const qint64 count = orderCount();
        m_orders.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i)
            addOrder(order, invoice, title);
    }

    void addOrder(Statement& order, Statement& invoice, Statement& title)
    {
        const OrderDraft draft = draftOrder();
        // An order's key is its position plus 1, so its index in m_orders is key - 1.
        const Order row {qint64(m_orders.size()) + 1, draft.company, draft.agent->code, draft.rate};
        // Order numbers count from 1 separately for each company.
        order.bind(1, row.key).bind(2, row.company).bind(3, ++m_orderNumbers[row.company]);
        order.bindUtf8(4, day(draft.day)).bind(5, m_random.pick(m_customers)).bind(6, row.agent);
        order.bind(7, m_random.pick(draft.agent->teamIds)).bind(8, m_random.pick(draft.agent->regions));
        if (draft.billed)
            order.bind(9, 5000 + m_billedOrders / 8); // eight orders to a load
        else
            order.bindNull(9);
        order.bind(10, draft.priceTable).bind(11, row.rate).bind(12, double(draft.quantityMilli) / 1000);
        order.bind(13, double(draft.weightCents) / 100).bind(14, double(draft.valueCents) / 100);
        order.bind(15, draft.billed ? "F" : "A").run();
        m_orders.push_back(row);
        if (draft.billed)
            bill(invoice, title, draft, row);
    }

    OrderDraft draftOrder()
    {
        OrderDraft d;
        // This pointer into m_agents stays valid because m_agents no longer grows after agents().
        d.agent = &m_random.pick(m_agents);
        const bool singleLine = d.agent->code == kAgentSingleLine;
        // The single-line agent always sells for kCompanyTeams from its first price table at that
        // table's rate.
        d.company = singleLine ? kCompanyTeams : int(m_random.between(1, 3));
        const std::vector<PriceTable>& tables = m_priceTables[d.company];
        const PriceTable& table = singleLine ? tables.front() : m_random.pick(tables);
        d.priceTable = table.key;
        // Agents with an own rate use it on about half of their orders; the others use the table's
        // rate.
        d.rate = d.agent->ownRate > 0 && !singleLine && m_random.chance(50) ? d.agent->ownRate : table.rate;
        // Order days run from -90 to yearDays - 31, for example -90 to 335 in a 366-day year.
        d.day = kFirstDayOffset + 30 + m_random.below(m_yearDays + 60);
        d.quantityMilli = m_random.between(1000, 2000000);
        // A weight factor of 10000 on 1000 thousandths (one unit) gives 1000 cents; the value
        // works the same way in thousandths.
        d.weightCents = d.quantityMilli * m_random.between(500, 30000) / 10000;
        d.valueCents = d.quantityMilli * m_random.between(150, 9000) / 1000;
        // About 90 % of orders are billed ("F"); the rest stay open ("A") with no load.
        d.billed = m_random.chance(90);
        return d;
    }

    void bill(Statement& invoice, Statement& title, const OrderDraft& draft, const Order& order)
    {
        // The invoice key is also the billed-order counter that drives the load numbers.
        const qint64 invoiceKey = ++m_billedOrders;
        const qint64 emission = draft.day + m_random.between(0, 3);
        const std::vector<Installment> installments = planInstallments(emission, draft.valueCents);
        // The invoice's received value is the sum of what its installments paid.
        qint64 receivedCents = 0;
        for (const Installment& i : installments)
            receivedCents += i.paidCents;

        invoice.bind(1, invoiceKey).bind(2, order.company).bind(3, order.key);
        invoice.bind(4, ++m_invoiceNumbers[order.company]).bindUtf8(5, day(emission));
        invoice.bind(6, double(draft.quantityMilli) / 1000).bind(7, double(draft.weightCents) / 100);
        invoice.bind(8, double(draft.valueCents) / 100).bind(9, double(receivedCents) / 100).run();
        for (size_t n = 0; n < installments.size(); ++n)
            addTitle(title, invoiceKey, order.company, emission, int(n) + 1, installments[n]);
    }

    // One to three installments, 30 days apart; most paid around the due
    // date, some partly, some not at all (or not yet).
    std::vector<Installment> planInstallments(qint64 emission, qint64 valueCents)
    {
        const int count = int(m_random.between(1, 3));
        std::vector<Installment> installments;
        for (int n = 1; n <= count; ++n) {
            Installment i;
            // The last installment takes the remainder: 1000 cents in three installments gives
            // 333, 333 and 334.
            i.valueCents = n < count ? valueCents / count : valueCents - (count - 1) * (valueCents / count);
            i.dueDay = emission + 30 * n;
            i.paidDay = i.dueDay + m_random.between(-5, 10);
            const int outcome = int(m_random.below(100));
            // 88 % are paid in full, 6 % pay 30 to 90 %, and 6 % pay nothing.
            i.paidCents = outcome < 88   ? i.valueCents
                          : outcome < 94 ? i.valueCents * m_random.between(30, 90) / 100
                                         : 0;
            // A payment on or after the end of the year counts as not yet made.
            if (i.paidDay >= m_yearDays)
                i.paidCents = 0;
            installments.push_back(i);
        }
        return installments;
    }

    void addTitle(Statement& title, qint64 invoiceKey, int company, qint64 emission, int number,
                  const Installment& installment)
    {
        const qint64 key = ++m_lastTitle;
        title.bind(1, key).bind(2, company).bind(3, invoiceKey);
        // The title number is the invoice key padded to six digits plus the installment, so
        // invoice 42, installment 2 gives "000042-2".
        title.bind(4, QStringLiteral("%1-%2").arg(invoiceKey, 6, 10, QLatin1Char('0')).arg(number)).bind(5, number);
        title.bindUtf8(6, day(emission)).bindUtf8(7, day(installment.dueDay));
        title.bind(8, double(installment.valueCents) / 100).bind(9, double(installment.paidCents) / 100);
        if (installment.paidCents > 0)
            title.bindUtf8(10, day(installment.paidDay));
        else
            title.bindNull(10);
        title.run();
        // Runs right after addOrder has pushed the order, so the release can point at the last
        // order.
        releaseCommission(key, installment.paidCents, installment.paidDay);
    }

    void releaseCommission(qint64 title, qint64 paidCents, qint64 paidDay)
    {
        const qint64 releaseDay = paidDay + m_random.between(0, 2);
        // Commission is released 0 to 2 days after payment, and only for paid titles whose release
        // day falls within the year.
        if (paidCents > 0 && releaseDay >= 0 && releaseDay < m_yearDays)
            m_released.push_back({title, qint32(m_orders.size() - 1), paidCents, qint32(releaseDay)});
    }

    // --- the agents' current account ---------------------------------------------

    // Spreads the entries evenly over the released titles: the first entry of
    // a title is the commission on its payment, further ones complements,
    // reversals and returns.
    void commissionEntries()
    {
        const qint64 total = m_options.commissionEntries;
        const qint64 titles = qint64(m_released.size());
        // A positive entry count with no released title throws; a count of 0 writes nothing.
        if (total > 0 && titles == 0)
            throw platform::db::DbError(QStringLiteral("No paid title to release commission entries on"));
        Statement insert(m_db, "INSERT INTO tarco_fin__conta_corrente_agente (sequencial_conta_corrente,"
                               " codigo_empresa, codigo_representante, data, sequencial_especie_comissao,"
                               " sequencial_pedido, sequencial_titulo_liberacao, aliquota_comissao, valor_base, valor)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        qint64 key = 0;
        for (qint64 t = 0; t < titles; ++t) {
            // Cumulative integer division spreads the total evenly: 10 entries over 4 titles gives
            // 2, 3, 2 and 3. Keys run from 1 to total.
            const qint64 count = (t + 1) * total / titles - t * total / titles;
            for (qint64 j = 0; j < count; ++j)
                addEntry(insert, ++key, m_released[size_t(t)], j, count);
        }
    }

    EntryKind entryKind(int agent, qint64 index, qint64 count)
    {
        // The debit species is drawn on every call, whether or not it is used.
        const int debit = m_random.chance(50) ? kSpeciesReversal : kSpeciesReturn;
        // For the more-debits agent, the first entry is a 20 to 40 % commission only when more
        // entries follow; every other entry is a 50 to 90 % debit.
        if (agent == kAgentMoreDebits) {
            if (index == 0 && count > 1)
                return {kSpeciesCommission, int(m_random.between(20, 40))};
            return {debit, int(m_random.between(50, 90))};
        }
        // For other agents the first entry is the full commission; later ones are debits of 5 to
        // 50 % about 35 % of the time, and complements of 5 to 30 % otherwise.
        if (index == 0)
            return {kSpeciesCommission, 100};
        if (m_random.chance(35))
            return {debit, int(m_random.between(5, 50))};
        return {kSpeciesComplement, int(m_random.between(5, 30))};
    }

    void addEntry(Statement& insert, qint64 key, const ReleasedTitle& title, qint64 index, qint64 count)
    {
        const Order& order = m_orders[size_t(title.order)];
        const EntryKind kind = entryKind(order.agent, index, count);
        const qint64 entryDay =
            qMin<qint64>(title.releaseDay + (index == 0 ? 0 : m_random.between(0, 20)), m_yearDays - 1);
        const qint64 baseCents = title.paidCents * kind.percentOfPayment / 100;
        // A payment of 10000 cents at 100 % and a rate of 2.5 gives a base of 10000 and a value of
        // 250 cents.
        const qint64 valueCents = std::llround(double(baseCents) * order.rate / 100.0);
        insert.bind(1, key).bind(2, order.company).bind(3, order.agent).bindUtf8(4, day(entryDay));
        insert.bind(5, kind.species).bind(6, order.key).bind(7, title.key).bind(8, order.rate);
        insert.bind(9, double(baseCents) / 100).bind(10, double(valueCents) / 100).run();
    }

    // --- accounting postings -----------------------------------------------------

    // Per company, the first four postings each carry one kind of problem
    // (account missing from the chart, synthetic account, no account, zero
    // value); a quarter of the others carry a random one.
    void postings()
    {
        Statement insert(m_db, "INSERT INTO tarco_fis__lancamento_contabil (sequencial_lancamento, codigo_empresa,"
                               " data, especie, documento, conta_debito, conta_credito, valor, historico, situacao)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
        qint64 key = 0;
        for (const CompanyData& company : kCompanies) {
            for (int n = 0; n < 12 * m_size; ++n) {
                // Postings 0 to 3 of each company get problems 0 to 3. Later ones get a random
                // problem 25 % of the time, and -1 (no problem) otherwise.
                const int problem = n < 4 ? n : m_random.chance(25) ? int(m_random.below(4)) : -1;
                addPosting(insert, ++key, company.code, problem);
            }
        }
    }

    void addPosting(Statement& insert, qint64 key, int company, int problem)
    {
        const PostingKind& kind = m_random.pick(kPostingKinds);
        const QString document =
            QStringLiteral("%1 %2").arg(utf8(kind.documentPrefix)).arg(key, 6, 10, QLatin1Char('0'));
        QString debit = QString::fromLatin1(kind.debit);
        QString credit = QString::fromLatin1(kind.credit);
        qint64 valueCents = m_random.between(1000, 5000000);
        // 0 points the debit at an account missing from the chart, 1 points the credit at a
        // synthetic account, 2 leaves no debit account, and 3 sets a zero value.
        if (problem == 0)
            debit = QStringLiteral("1.1.2.99");
        else if (problem == 1)
            credit = QStringLiteral("3.1");
        else if (problem == 2)
            debit.clear();
        else if (problem == 3)
            valueCents = 0;
        const QString history = QStringLiteral("Lançamento automático de %1 %2 - %3")
                                    .arg(utf8(kind.kind).toLower(), document, personName());
        // Only postings without a problem can start out posted ("C"), about 60 % of them; all
        // others stay pending ("P").
        const bool posted = problem < 0 && m_random.chance(60);
        insert.bind(1, key).bind(2, company).bindUtf8(3, day(m_random.below(m_yearDays))).bind(4, utf8(kind.kind));
        insert.bind(5, document).bind(6, debit).bind(7, credit).bind(8, double(valueCents) / 100);
        insert.bind(9, history).bind(10, posted ? "C" : "P").run();
    }

    sqlite3* m_db;
    const DemoOptions m_options;
    const int m_size;
    Random m_random;
    const int m_yearDays;
    std::vector<QByteArray> m_dayTexts;

    // Empty until the first newEntity call prepares the statement.
    std::optional<Statement> m_entity;
    qint64 m_lastEntity = 0;
    qint64 m_lastEmployee = 0;
    qint64 m_lastTitle = 0;
    qint64 m_billedOrders = 0;
    int m_teamCount = 0;
    int m_regionCount = 0;
    QHash<QString, int> m_teamIds;
    QHash<int, qint64> m_agentEntities;
    QHash<int, QString> m_agentNames;
    // Price tables per company code, in the order they were created; draftOrder picks from them.
    QHash<int, std::vector<PriceTable>> m_priceTables;
    QHash<int, qint64> m_orderNumbers;
    QHash<int, qint64> m_invoiceNumbers;
    std::vector<Agent> m_agents;
    std::vector<qint64> m_customers;
    std::vector<Order> m_orders;
    // The titles that commissionEntries spreads entries over, in release order.
    std::vector<ReleasedTitle> m_released;
};

} // namespace

QStringList userNames()
{
    // The fixed user names in table order; createUsers creates one engine user for each.
    QStringList names;
    for (const UserData& account : kUsers)
        names << utf8(account.name);
    return names;
}

void generate(sqlite3* db, const DemoOptions& options)
{
    // One Generator per call, so repeated calls with the same options write the same rows into a
    // fresh schema.
    Generator(db, options).run();
}

} // namespace hostdb::demo
