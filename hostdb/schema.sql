-- The host database for the embedded engine.
--
-- Oracle keeps the host's objects in the schemas TARCO, TARCO_FIS, TARCO_VEN,
-- TARCO_FIN and TARCO_RH. Here they share one SQLite file and a qualified
-- name becomes one identifier: TARCO_VEN.PEDIDO is tarco_ven__pedido. The
-- data layer rewrites the dotted names of the statements the same way.
--
-- Columns carry Oracle type names (NUMBER, DATE, VARCHAR2, CLOB, BLOB), which
-- the data layer reads to type its fields. DATE values are ISO text
-- 'YYYY-MM-DD HH:MM:SS'. An empty text is stored as NULL, as in Oracle.
--
-- The movement tables and the link tables are WITHOUT ROWID: their rows are
-- stored in primary-key order, so a key lookup is a single b-tree search.
--
-- Indexes live in indexes.sql (created after a bulk load) and the
-- per-session tables (Oracle's global temporary tables) in session.sql.

------------------------------------------------------------------------------
-- TARCO: the host's core
------------------------------------------------------------------------------

-- Parameters a host leaves for the plug-ins it loads; names beginning with
-- '*BDE*' are connection parameters, ordered by n_value.
CREATE TABLE tarco__tarco_session (
    name    VARCHAR2(100) NOT NULL,
    c_value VARCHAR2(4000),
    n_value NUMBER
);

-- Persons and companies: customers, sales agents, employees.
CREATE TABLE tarco__entidade (
    id_entidade   NUMBER PRIMARY KEY,
    tipo_pessoa   VARCHAR2(1) NOT NULL CHECK (tipo_pessoa IN ('F', 'J')),
    razao_social  VARCHAR2(100) NOT NULL,
    nome_fantasia VARCHAR2(60),
    cnpj_cpf      VARCHAR2(18),
    cidade        VARCHAR2(60),
    uf            VARCHAR2(2)
);

-- The companies each database user may work with (TARCO.PERMISSAO_EMPRESA).
CREATE TABLE tarco__usuario_empresa (
    username       VARCHAR2(30) NOT NULL,
    codigo_empresa NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    PRIMARY KEY (username, codigo_empresa)
) WITHOUT ROWID;

------------------------------------------------------------------------------
-- TARCO_FIS: companies and accounting
------------------------------------------------------------------------------

CREATE TABLE tarco_fis__empresa (
    codigo_empresa NUMBER PRIMARY KEY,
    razao_social   VARCHAR2(100) NOT NULL,
    nome_fantasia  VARCHAR2(60),
    cnpj           VARCHAR2(18),
    cidade         VARCHAR2(60),
    uf             VARCHAR2(2),
    -- A Windows bitmap, possibly preceded by the 8-byte header of a
    -- graphic field (count 1, type 0x0100, size of the rest).
    logotipo       BLOB
);

-- Chart of accounts. Only analytic accounts (analitica = 1) take postings.
CREATE TABLE tarco_fis__plano_conta (
    codigo_empresa NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    conta_contabil VARCHAR2(20) NOT NULL,
    descricao      VARCHAR2(80) NOT NULL,
    analitica      NUMBER(1) NOT NULL CHECK (analitica IN (0, 1)),
    PRIMARY KEY (codigo_empresa, conta_contabil)
) WITHOUT ROWID;

-- Accounting postings produced by the operational modules and waiting for
-- the on-line accounting (TARCO_FIS.PKG_CONTABIL.CONTABILIZA).
-- situacao: 'P' pending, 'I' inconsistent and being listed to the user
-- (set by GRAVA_INCONSISTENCIA, back to 'P' by ZERA_INCONSISTENCIA),
-- 'C' posted.
CREATE TABLE tarco_fis__lancamento_contabil (
    sequencial_lancamento NUMBER PRIMARY KEY,
    codigo_empresa        NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    data                  DATE NOT NULL,
    especie               VARCHAR2(40) NOT NULL,
    documento             VARCHAR2(40),
    conta_debito          VARCHAR2(20),
    conta_credito         VARCHAR2(20),
    valor                 NUMBER NOT NULL,
    historico             VARCHAR2(400),
    situacao              VARCHAR2(1) DEFAULT 'P' NOT NULL CHECK (situacao IN ('P', 'I', 'C'))
) WITHOUT ROWID;

-- What keeps a posting from being posted: one row per problem found.
CREATE VIEW tarco_fis__v_inconsistencia_lancamento AS
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Não foi encontrada a configuração contábil para a espécie ' || l.especie
       || ': o lançamento ficou sem conta de '
       || CASE WHEN l.conta_debito IS NULL AND l.conta_credito IS NULL THEN 'débito e de crédito'
               WHEN l.conta_debito IS NULL THEN 'débito' ELSE 'crédito' END
       || '. Cadastre as contas da espécie na configuração contábil da empresa e processe a contabilização'
       || ' novamente. Histórico do lançamento: ' || coalesce(l.historico, '(sem histórico)') AS descricao_erro
  FROM tarco_fis__lancamento_contabil l
 WHERE l.conta_debito IS NULL OR l.conta_credito IS NULL
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta de débito ' || l.conta_debito || ' não cadastrada no plano de contas da empresa.'
  FROM tarco_fis__lancamento_contabil l
 WHERE l.conta_debito IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM tarco_fis__plano_conta pc
                    WHERE pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil = l.conta_debito)
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta de crédito ' || l.conta_credito || ' não cadastrada no plano de contas da empresa.'
  FROM tarco_fis__lancamento_contabil l
 WHERE l.conta_credito IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM tarco_fis__plano_conta pc
                    WHERE pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil = l.conta_credito)
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta ' || pc.conta_contabil || ' - ' || pc.descricao || ' é sintética e não aceita lançamentos.'
  FROM tarco_fis__lancamento_contabil l
  JOIN tarco_fis__plano_conta pc
    ON pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil IN (l.conta_debito, l.conta_credito)
 WHERE pc.analitica = 0
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Valor do lançamento deve ser maior que zero.'
  FROM tarco_fis__lancamento_contabil l
 WHERE l.valor <= 0;

------------------------------------------------------------------------------
-- TARCO_RH: employees
------------------------------------------------------------------------------

-- An employee who uses the system has a USERNAME (the database user).
-- visualizar_regioes: 1 = sees every sales region, otherwise only his own.
CREATE TABLE tarco_rh__funcionario (
    id_funcionario     NUMBER PRIMARY KEY,
    nome               VARCHAR2(60) NOT NULL,
    username           VARCHAR2(30) UNIQUE,
    id_entidade        NUMBER REFERENCES tarco__entidade (id_entidade),
    visualizar_regioes NUMBER(1)
);

------------------------------------------------------------------------------
-- TARCO_FIN: sales regions, agents, receivables, agents' current account
------------------------------------------------------------------------------

CREATE TABLE tarco_fin__regiao_venda (
    sequencial_regiao_venda NUMBER PRIMARY KEY,
    nome                    VARCHAR2(60) NOT NULL
);

CREATE TABLE tarco_fin__regiao_usuario (
    sequencial_regiao_venda NUMBER NOT NULL REFERENCES tarco_fin__regiao_venda (sequencial_regiao_venda),
    usuario                 VARCHAR2(30) NOT NULL,
    PRIMARY KEY (sequencial_regiao_venda, usuario)
) WITHOUT ROWID;

-- Sales agents (the database calls them representatives).
CREATE TABLE tarco_fin__representante (
    codigo_representante NUMBER PRIMARY KEY,
    id_entidade          NUMBER NOT NULL REFERENCES tarco__entidade (id_entidade),
    nome_fantasia        VARCHAR2(60),
    razao_social         VARCHAR2(100) NOT NULL,
    -- The agent's own commission rate (percent), when he has one.
    aliquota_comissao    NUMBER,
    ativo                NUMBER(1) DEFAULT 1 NOT NULL
);

CREATE TABLE tarco_fin__regiao_representante (
    sequencial_regiao_venda NUMBER NOT NULL REFERENCES tarco_fin__regiao_venda (sequencial_regiao_venda),
    codigo_representante    NUMBER NOT NULL REFERENCES tarco_fin__representante (codigo_representante),
    PRIMARY KEY (sequencial_regiao_venda, codigo_representante)
) WITHOUT ROWID;

-- Installments of a sales invoice; valor_recebido is what has been paid.
CREATE TABLE tarco_fin__titulo_receber (
    sequencial_titulo_receber NUMBER PRIMARY KEY,
    codigo_empresa            NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    sequencial_nota_fiscal    NUMBER NOT NULL REFERENCES tarco_ven__nota_fiscal (sequencial_nota_fiscal),
    numero_titulo             VARCHAR2(20) NOT NULL,
    parcela                   NUMBER NOT NULL,
    data_emissao              DATE NOT NULL,
    data_vencimento           DATE NOT NULL,
    valor                     NUMBER NOT NULL,
    valor_recebido            NUMBER DEFAULT 0 NOT NULL,
    data_recebimento          DATE
) WITHOUT ROWID;

-- Kinds of commission entry: operacao 'C' credits the agent, 'D' debits him.
CREATE TABLE tarco_fin__especie_comissao (
    sequencial_especie_comissao NUMBER PRIMARY KEY,
    descricao                   VARCHAR2(60) NOT NULL,
    operacao                    VARCHAR2(1) NOT NULL CHECK (operacao IN ('C', 'D'))
);

-- The agents' current account: one commission entry each. An entry is
-- released by the receipt of a title (sequencial_titulo_liberacao) of an
-- order, at the order's commission rate; valor = valor_base * rate / 100.
CREATE TABLE tarco_fin__conta_corrente_agente (
    sequencial_conta_corrente   NUMBER PRIMARY KEY,
    codigo_empresa              NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    codigo_representante        NUMBER NOT NULL REFERENCES tarco_fin__representante (codigo_representante),
    data                        DATE NOT NULL,
    sequencial_especie_comissao NUMBER NOT NULL
                                REFERENCES tarco_fin__especie_comissao (sequencial_especie_comissao),
    sequencial_pedido           NUMBER NOT NULL REFERENCES tarco_ven__pedido (sequencial_pedido),
    sequencial_titulo_liberacao NUMBER NOT NULL
                                REFERENCES tarco_fin__titulo_receber (sequencial_titulo_receber),
    aliquota_comissao           NUMBER NOT NULL,
    valor_base                  NUMBER NOT NULL,
    valor                       NUMBER NOT NULL
) WITHOUT ROWID;

------------------------------------------------------------------------------
-- TARCO_VEN: sales
------------------------------------------------------------------------------

-- filtro_digitacao_pedido 'R': the company organises its sales by sales
-- region; any other value: by sales team.
CREATE TABLE tarco_ven__parametros (
    codigo_empresa          NUMBER PRIMARY KEY REFERENCES tarco_fis__empresa (codigo_empresa),
    filtro_digitacao_pedido VARCHAR2(1)
);

-- codigo_equipe_venda is text that holds a number ('1', '2', '10').
CREATE TABLE tarco_ven__equipe_venda (
    id_equipe_venda     NUMBER PRIMARY KEY,
    codigo_equipe_venda VARCHAR2(10) NOT NULL UNIQUE,
    descricao           VARCHAR2(60) NOT NULL
);

-- The teams a user works with. visualiza_pedido_equipe 1: he sees the whole
-- team; 0: only what concerns himself as an agent.
CREATE TABLE tarco_ven__equipe_venda_usuario (
    id_equipe_venda         NUMBER NOT NULL REFERENCES tarco_ven__equipe_venda (id_equipe_venda),
    username                VARCHAR2(30) NOT NULL,
    visualiza_pedido_equipe NUMBER(1) DEFAULT 0 NOT NULL CHECK (visualiza_pedido_equipe IN (0, 1)),
    PRIMARY KEY (id_equipe_venda, username)
) WITHOUT ROWID;

CREATE TABLE tarco_ven__equipe_venda_membro (
    id_equipe_venda      NUMBER NOT NULL REFERENCES tarco_ven__equipe_venda (id_equipe_venda),
    codigo_representante NUMBER NOT NULL REFERENCES tarco_fin__representante (codigo_representante),
    PRIMARY KEY (id_equipe_venda, codigo_representante)
) WITHOUT ROWID;

CREATE TABLE tarco_ven__tabela_preco (
    sequencial_tabela_preco NUMBER PRIMARY KEY,
    codigo_empresa          NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    numero_tabela           NUMBER NOT NULL,
    descricao               VARCHAR2(60) NOT NULL,
    -- Commission rate (percent) of sales made with this table.
    aliquota_comissao       NUMBER NOT NULL,
    data_inicio_vigencia    DATE NOT NULL,
    UNIQUE (codigo_empresa, numero_tabela)
);

-- Every order carries both its sales team and its sales region; which of
-- them organises the sales depends on the company's parameters.
-- situacao: 'A' open, 'F' billed.
CREATE TABLE tarco_ven__pedido (
    sequencial_pedido       NUMBER PRIMARY KEY,
    codigo_empresa          NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    numero_pedido           NUMBER NOT NULL,
    data_pedido             DATE NOT NULL,
    id_entidade             NUMBER NOT NULL REFERENCES tarco__entidade (id_entidade),
    codigo_representante    NUMBER NOT NULL REFERENCES tarco_fin__representante (codigo_representante),
    id_equipe_venda         NUMBER REFERENCES tarco_ven__equipe_venda (id_equipe_venda),
    sequencial_regiao_venda NUMBER REFERENCES tarco_fin__regiao_venda (sequencial_regiao_venda),
    -- The load (romaneio) the order ships in; NULL until it is loaded.
    sequencial_romaneio     NUMBER,
    sequencial_tabela_preco NUMBER NOT NULL REFERENCES tarco_ven__tabela_preco (sequencial_tabela_preco),
    aliquota_comissao       NUMBER NOT NULL,
    quantidade              NUMBER NOT NULL,
    peso                    NUMBER NOT NULL,
    valor_total             NUMBER NOT NULL,
    situacao                VARCHAR2(1) NOT NULL CHECK (situacao IN ('A', 'F'))
) WITHOUT ROWID;

-- The sales invoice that bills an order (one per order).
CREATE TABLE tarco_ven__nota_fiscal (
    sequencial_nota_fiscal NUMBER PRIMARY KEY,
    codigo_empresa         NUMBER NOT NULL REFERENCES tarco_fis__empresa (codigo_empresa),
    sequencial_pedido      NUMBER NOT NULL UNIQUE REFERENCES tarco_ven__pedido (sequencial_pedido),
    numero_nota            NUMBER NOT NULL,
    serie                  VARCHAR2(3) NOT NULL,
    data_emissao           DATE NOT NULL,
    quantidade             NUMBER NOT NULL,
    peso                   NUMBER NOT NULL,
    valor_total            NUMBER NOT NULL,
    -- What the invoice's titles have received in all; kept by the triggers
    -- on TARCO_FIN.TITULO_RECEBER (indexes.sql).
    valor_recebido         NUMBER DEFAULT 0 NOT NULL
) WITHOUT ROWID;

CREATE VIEW tarco_ven__v_entidade AS
SELECT id_entidade, tipo_pessoa, razao_social, nome_fantasia, cnpj_cpf, cidade, uf
  FROM tarco__entidade;

-- Billed orders, one row per receivable title. The figures are the whole
-- order's: its billed quantity and weight, and the part of them that has
-- been paid, in proportion to what all the order's titles received. In a company organised by regions the
-- team columns hold the order's sales region (its number, and its name).
CREATE VIEW tarco_ven__v_pedidos_faturados AS
SELECT p.codigo_empresa,
       CASE WHEN par.filtro_digitacao_pedido = 'R' THEN p.sequencial_regiao_venda
            ELSE ev.codigo_equipe_venda END AS codigo_equipe_venda,
       CASE WHEN par.filtro_digitacao_pedido = 'R' THEN rv.nome
            ELSE ev.descricao END AS descricao_equipe_venda,
       p.codigo_representante,
       r.razao_social AS nome_representante,
       p.aliquota_comissao AS comissao,
       p.sequencial_tabela_preco,
       p.sequencial_pedido,
       t.sequencial_titulo_receber,
       nf.quantidade AS quantidade_faturado,
       nf.peso AS peso_faturado,
       round(nf.quantidade * nf.valor_recebido / nf.valor_total, 3) AS quantidade_recebido,
       round(nf.peso * nf.valor_recebido / nf.valor_total, 2) AS peso_recebido
  FROM tarco_ven__pedido p
  JOIN tarco_ven__parametros par ON par.codigo_empresa = p.codigo_empresa
  JOIN tarco_fin__representante r ON r.codigo_representante = p.codigo_representante
  JOIN tarco_ven__nota_fiscal nf ON nf.sequencial_pedido = p.sequencial_pedido
  JOIN tarco_fin__titulo_receber t ON t.sequencial_nota_fiscal = nf.sequencial_nota_fiscal
  LEFT JOIN tarco_ven__equipe_venda ev ON ev.id_equipe_venda = p.id_equipe_venda
  LEFT JOIN tarco_fin__regiao_venda rv ON rv.sequencial_regiao_venda = p.sequencial_regiao_venda;
