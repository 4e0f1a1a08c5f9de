-- The host database for the PostgreSQL server: everything the library and
-- the host meet there, created by this one script in an empty database
-- (psql -f host.sql, or "ven111 demo-db --pg CONNINFO", which also loads the
-- demo data half way, where the script says so). It needs a role allowed to
-- create roles.
--
-- Oracle's schemas TARCO, TARCO_FIS, TARCO_VEN, TARCO_FIN and TARCO_RH are
-- schemas here too, so the library's "schema.table" runs as written. A
-- package member "schema.pkg.member" is the function "schema.pkg__member"
-- (procedures return void); the data layer rewrites the calls that way.
--
-- Oracle types: NUMBER is numeric, DATE is timestamp(0), VARCHAR2 is
-- varchar, CLOB is text, BLOB is bytea. An empty text is stored as NULL, as
-- in Oracle.
--
-- The first part holds what any database needs for the library's Oracle
-- statements (dual, ora_user, ora_to_char, ora_set_role, numbers taken as
-- text by upper, lower and LIKE); it ends at the line that says so.

------------------------------------------------------------------------------
-- Oracle compatibility
------------------------------------------------------------------------------

CREATE OR REPLACE VIEW public.dual AS SELECT 'X'::varchar(1) AS dummy;
GRANT SELECT ON public.dual TO PUBLIC;

-- USER: the application user the session logged in as (the data layer sets
-- tarco.usuario at log-in), otherwise the login role, in upper case as
-- Oracle gives user names.
CREATE OR REPLACE FUNCTION public.ora_user() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(nullif(current_setting('tarco.usuario', true), ''), upper(session_user::text))
$$;

-- TO_CHAR(number, format): PostgreSQL's to_char, except that a number too
-- wide for the format fills the whole field with '#', as Oracle does
-- (to_char(123, '09') is '###', not ' ##').
CREATE OR REPLACE FUNCTION public.ora_to_char(p_value numeric, p_format text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    result text;
BEGIN
    IF p_value IS NULL OR p_format IS NULL THEN
        RETURN NULL;
    END IF;
    result := to_char(p_value, p_format);
    IF position('#' IN result) > 0 THEN
        result := repeat('#', length(result));
    END IF;
    RETURN nullif(result, '');
END
$$;

-- TO_CHAR(number): the shortest text, without a leading zero ('5', '1.5',
-- '-.5'), as Oracle prints a NUMBER.
CREATE OR REPLACE FUNCTION public.ora_to_char(p_value numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT regexp_replace(trim_scale(p_value)::text, '^(-?)0\.', '\1.')
$$;

-- A text given where a number is expected is converted, as Oracle converts
-- it (an unknown literal or parameter takes these).
CREATE OR REPLACE FUNCTION public.ora_to_char(p_value text, p_format text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.ora_to_char(CAST(p_value AS numeric), p_format)
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(p_value text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT nullif(p_value, '')
$$;

CREATE OR REPLACE FUNCTION public.ora_to_char(p_value timestamp, p_format text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT nullif(to_char(p_value, p_format), '')
$$;

-- A date alone is written in the session's date format (set_nls_parameters).
CREATE OR REPLACE FUNCTION public.ora_to_char(p_value timestamp) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT to_char(p_value, coalesce(nullif(current_setting('nls.date_format', true), ''), 'DD/MM/YYYY'))
$$;

-- Oracle converts a number to text where text is expected, as TO_CHAR
-- writes it: Upper(codigo), Lower(codigo), codigo LIKE '1%' and NOT LIKE
-- work on a numeric column (a lookup searches any column that way). Text
-- keeps PostgreSQL's own functions and operators.
CREATE OR REPLACE FUNCTION public.upper(p_value numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.ora_to_char(p_value)
$$;

CREATE OR REPLACE FUNCTION public.lower(p_value numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.ora_to_char(p_value)
$$;

CREATE OR REPLACE FUNCTION public.ora_number_like(p_value numeric, p_pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.ora_to_char(p_value) LIKE p_pattern
$$;

CREATE OR REPLACE FUNCTION public.ora_number_not_like(p_value numeric, p_pattern text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT public.ora_to_char(p_value) NOT LIKE p_pattern
$$;

DO $$
BEGIN
    IF to_regoperator('public.~~(numeric,text)') IS NULL THEN
        CREATE OPERATOR public.~~ (LEFTARG = numeric, RIGHTARG = text, FUNCTION = public.ora_number_like);
    END IF;
    IF to_regoperator('public.!~~(numeric,text)') IS NULL THEN
        CREATE OPERATOR public.!~~ (LEFTARG = numeric, RIGHTARG = text, FUNCTION = public.ora_number_not_like,
                                    NEGATOR = OPERATOR(public.~~));
    END IF;
END
$$;

-- Passwords of the roles a session enables with SET ROLE ... IDENTIFIED BY,
-- salted and hashed (sha256 of "salt:password", hexadecimal). Nobody but
-- the owner reads it; ora_role_password_matches answers for it.
CREATE TABLE IF NOT EXISTS public.ora_role_secret (
    role          text PRIMARY KEY,
    salt          text NOT NULL,
    password_hash text NOT NULL
);
REVOKE ALL ON public.ora_role_secret FROM PUBLIC;

CREATE OR REPLACE FUNCTION public.ora_role_password_matches(p_role text, p_password text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
    SELECT coalesce((SELECT s.password_hash = encode(sha256(convert_to(s.salt || ':' || p_password, 'UTF8')), 'hex')
                       FROM public.ora_role_secret s
                      WHERE s.role = upper(p_role)), false)
$$;

-- SET ROLE r IDENTIFIED BY p: the password is checked, then the session
-- takes the role (it must be a member). The error names the role, never
-- the password.
CREATE OR REPLACE FUNCTION public.ora_set_role(p_role text, p_password text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF NOT public.ora_role_password_matches(p_role, p_password) THEN
        RAISE EXCEPTION USING ERRCODE = '28P01',
            MESSAGE = format('ORA-01979: missing or invalid password for role ''%s''', upper(p_role));
    END IF;
    PERFORM set_config('role', lower(p_role), false);
END
$$;

-- The session, for rows only it may see (Oracle's session-private tables):
-- its backend and the moment it started, so a later session that gets the
-- same process number never sees them.
CREATE OR REPLACE FUNCTION public.ora_session_id() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT pg_backend_pid()::text || '@' || coalesce(
        (SELECT extract(epoch FROM a.backend_start)::text FROM pg_stat_get_activity(pg_backend_pid()) a), '')
$$;

-- ---- end of the Oracle compatibility objects ----

------------------------------------------------------------------------------
-- Roles: TARCO_USER, which the plug-ins enable, and the demo users (their
-- passwords are set by the demo loader from the deployment settings). Roles
-- belong to the whole cluster: an existing one is kept.
------------------------------------------------------------------------------

DO $$
DECLARE
    login text;
BEGIN
    BEGIN
        CREATE ROLE tarco_user NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;
    END;
    FOREACH login IN ARRAY ARRAY['admin', 'vendas', 'repres', 'supervisor', 'gerente', 'consulta'] LOOP
        BEGIN
            EXECUTE format('CREATE ROLE %I LOGIN', login);
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
        BEGIN
            EXECUTE format('GRANT tarco_user TO %I', login);
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
        -- The reports join and group hundreds of thousands of rows: their
        -- hash tables (up to 64 MB) stay in memory instead of spilling to
        -- temporary files, and JIT compilation, which costs more than it
        -- saves on such statements, is left out.
        EXECUTE format('ALTER ROLE %I SET hash_mem_multiplier = 16', login);
        EXECUTE format('ALTER ROLE %I SET jit = off', login);
    END LOOP;
END
$$;

CREATE SCHEMA tarco;
CREATE SCHEMA tarco_fis;
CREATE SCHEMA tarco_ven;
CREATE SCHEMA tarco_fin;
CREATE SCHEMA tarco_rh;

------------------------------------------------------------------------------
-- TARCO_FIS: companies and accounting (first: everything refers to them)
------------------------------------------------------------------------------

CREATE TABLE tarco_fis.empresa (
    codigo_empresa numeric PRIMARY KEY,
    razao_social   varchar(100) NOT NULL,
    nome_fantasia  varchar(60),
    cnpj           varchar(18),
    cidade         varchar(60),
    uf             varchar(2),
    -- A Windows bitmap, possibly preceded by the 8-byte header of a
    -- graphic field (count 1, type 0x0100, size of the rest).
    logotipo       bytea
);

-- Chart of accounts. Only analytic accounts (analitica = 1) take postings.
CREATE TABLE tarco_fis.plano_conta (
    codigo_empresa numeric NOT NULL,
    conta_contabil varchar(20) NOT NULL,
    descricao      varchar(80) NOT NULL,
    analitica      numeric(1) NOT NULL CHECK (analitica IN (0, 1)),
    PRIMARY KEY (codigo_empresa, conta_contabil)
);

-- Postings waiting for the on-line accounting (PKG_CONTABIL.CONTABILIZA).
-- situacao: 'P' pending, 'I' being listed as inconsistent, 'C' posted.
CREATE TABLE tarco_fis.lancamento_contabil (
    sequencial_lancamento numeric PRIMARY KEY,
    codigo_empresa        numeric NOT NULL,
    data                  timestamp(0) NOT NULL,
    especie               varchar(40) NOT NULL,
    documento             varchar(40),
    conta_debito          varchar(20),
    conta_credito         varchar(20),
    valor                 numeric NOT NULL,
    historico             varchar(400),
    situacao              varchar(1) DEFAULT 'P' NOT NULL CHECK (situacao IN ('P', 'I', 'C'))
);

-- What keeps a posting from being posted: one row per problem found.
CREATE VIEW tarco_fis.v_inconsistencia_lancamento AS
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Não foi encontrada a configuração contábil para a espécie ' || l.especie
       || ': o lançamento ficou sem conta de '
       || CASE WHEN l.conta_debito IS NULL AND l.conta_credito IS NULL THEN 'débito e de crédito'
               WHEN l.conta_debito IS NULL THEN 'débito' ELSE 'crédito' END
       || '. Cadastre as contas da espécie na configuração contábil da empresa e processe a contabilização'
       || ' novamente. Histórico do lançamento: ' || coalesce(l.historico, '(sem histórico)') AS descricao_erro
  FROM tarco_fis.lancamento_contabil l
 WHERE l.conta_debito IS NULL OR l.conta_credito IS NULL
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta de débito ' || l.conta_debito || ' não cadastrada no plano de contas da empresa.'
  FROM tarco_fis.lancamento_contabil l
 WHERE l.conta_debito IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM tarco_fis.plano_conta pc
                    WHERE pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil = l.conta_debito)
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta de crédito ' || l.conta_credito || ' não cadastrada no plano de contas da empresa.'
  FROM tarco_fis.lancamento_contabil l
 WHERE l.conta_credito IS NOT NULL
   AND NOT EXISTS (SELECT 1 FROM tarco_fis.plano_conta pc
                    WHERE pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil = l.conta_credito)
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Conta ' || pc.conta_contabil || ' - ' || pc.descricao || ' é sintética e não aceita lançamentos.'
  FROM tarco_fis.lancamento_contabil l
  JOIN tarco_fis.plano_conta pc
    ON pc.codigo_empresa = l.codigo_empresa AND pc.conta_contabil IN (l.conta_debito, l.conta_credito)
 WHERE pc.analitica = 0
UNION ALL
SELECT l.sequencial_lancamento, l.codigo_empresa, l.data, l.especie, l.documento, l.situacao,
       'Valor do lançamento deve ser maior que zero.'
  FROM tarco_fis.lancamento_contabil l
 WHERE l.valor <= 0;

-- Filled by PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA. Oracle keeps
-- it as a global temporary table; here each session reaches only its own
-- rows through the view.
CREATE TABLE tarco_fis.inconsistencia_contabilizacao_dados (
    sessao         text NOT NULL DEFAULT public.ora_session_id(),
    codigo_empresa numeric NOT NULL,
    data           timestamp(0) NOT NULL,
    chave          numeric NOT NULL,
    especie        varchar(40) NOT NULL,
    documento      varchar(40),
    descricao_erro text NOT NULL
);
CREATE INDEX inconsistencia_contabilizacao_sessao ON tarco_fis.inconsistencia_contabilizacao_dados (sessao);

CREATE VIEW tarco_fis.inconsistencia_contabilizacao AS
SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
  FROM tarco_fis.inconsistencia_contabilizacao_dados
 WHERE sessao = public.ora_session_id();

------------------------------------------------------------------------------
-- TARCO: the host's core
------------------------------------------------------------------------------

-- Parameters a host leaves for the plug-ins it loads; names beginning with
-- '*BDE*' are connection parameters, ordered by n_value. Each session sees
-- (and deletes) only the rows it wrote, so users on one server never read
-- each other's hand-off.
CREATE TABLE tarco.tarco_session_dados (
    sessao  text NOT NULL DEFAULT public.ora_session_id(),
    name    varchar(100) NOT NULL,
    c_value varchar(4000),
    n_value numeric
);
CREATE INDEX tarco_session_sessao ON tarco.tarco_session_dados (sessao, name);

CREATE VIEW tarco.tarco_session AS
SELECT name, c_value, n_value
  FROM tarco.tarco_session_dados
 WHERE sessao = public.ora_session_id();

-- Persons and companies: customers, sales agents, employees.
CREATE TABLE tarco.entidade (
    id_entidade   numeric PRIMARY KEY,
    tipo_pessoa   varchar(1) NOT NULL CHECK (tipo_pessoa IN ('F', 'J')),
    razao_social  varchar(100) NOT NULL,
    nome_fantasia varchar(60),
    cnpj_cpf      varchar(18),
    cidade        varchar(60),
    uf            varchar(2)
);

-- The companies each database user may work with (TARCO.PERMISSAO_EMPRESA).
CREATE TABLE tarco.usuario_empresa (
    username       varchar(30) NOT NULL,
    codigo_empresa numeric NOT NULL,
    PRIMARY KEY (username, codigo_empresa)
);

------------------------------------------------------------------------------
-- TARCO_RH: employees
------------------------------------------------------------------------------

-- An employee who uses the system has a USERNAME (the database user).
-- visualizar_regioes: 1 = sees every sales region, otherwise only his own.
CREATE TABLE tarco_rh.funcionario (
    id_funcionario     numeric PRIMARY KEY,
    nome               varchar(60) NOT NULL,
    username           varchar(30) UNIQUE,
    id_entidade        numeric,
    visualizar_regioes numeric(1)
);

------------------------------------------------------------------------------
-- TARCO_FIN: sales regions, agents, receivables, agents' current account
------------------------------------------------------------------------------

CREATE TABLE tarco_fin.regiao_venda (
    sequencial_regiao_venda numeric PRIMARY KEY,
    nome                    varchar(60) NOT NULL
);

CREATE TABLE tarco_fin.regiao_usuario (
    sequencial_regiao_venda numeric NOT NULL,
    usuario                 varchar(30) NOT NULL,
    PRIMARY KEY (sequencial_regiao_venda, usuario)
);

-- Sales agents (the database calls them representatives).
CREATE TABLE tarco_fin.representante (
    codigo_representante numeric PRIMARY KEY,
    id_entidade          numeric NOT NULL,
    nome_fantasia        varchar(60),
    razao_social         varchar(100) NOT NULL,
    -- The agent's own commission rate (percent), when he has one.
    aliquota_comissao    numeric,
    ativo                numeric(1) DEFAULT 1 NOT NULL
);

CREATE TABLE tarco_fin.regiao_representante (
    sequencial_regiao_venda numeric NOT NULL,
    codigo_representante    numeric NOT NULL,
    PRIMARY KEY (sequencial_regiao_venda, codigo_representante)
);

-- Kinds of commission entry: operacao 'C' credits the agent, 'D' debits him.
CREATE TABLE tarco_fin.especie_comissao (
    sequencial_especie_comissao numeric PRIMARY KEY,
    descricao                   varchar(60) NOT NULL,
    operacao                    varchar(1) NOT NULL CHECK (operacao IN ('C', 'D'))
);

------------------------------------------------------------------------------
-- TARCO_VEN: sales
------------------------------------------------------------------------------

-- filtro_digitacao_pedido 'R': the company organises its sales by sales
-- region; any other value: by sales team.
CREATE TABLE tarco_ven.parametros (
    codigo_empresa          numeric PRIMARY KEY,
    filtro_digitacao_pedido varchar(1)
);

-- codigo_equipe_venda is text that holds a number ('1', '2', '10').
CREATE TABLE tarco_ven.equipe_venda (
    id_equipe_venda     numeric PRIMARY KEY,
    codigo_equipe_venda varchar(10) NOT NULL UNIQUE,
    descricao           varchar(60) NOT NULL
);

-- The teams a user works with. visualiza_pedido_equipe 1: he sees the whole
-- team; 0: only what concerns himself as an agent.
CREATE TABLE tarco_ven.equipe_venda_usuario (
    id_equipe_venda         numeric NOT NULL,
    username                varchar(30) NOT NULL,
    visualiza_pedido_equipe numeric(1) DEFAULT 0 NOT NULL CHECK (visualiza_pedido_equipe IN (0, 1)),
    PRIMARY KEY (id_equipe_venda, username)
);

CREATE TABLE tarco_ven.equipe_venda_membro (
    id_equipe_venda      numeric NOT NULL,
    codigo_representante numeric NOT NULL,
    PRIMARY KEY (id_equipe_venda, codigo_representante)
);

CREATE TABLE tarco_ven.tabela_preco (
    sequencial_tabela_preco numeric PRIMARY KEY,
    codigo_empresa          numeric NOT NULL,
    numero_tabela           numeric NOT NULL,
    descricao               varchar(60) NOT NULL,
    -- Commission rate (percent) of sales made with this table.
    aliquota_comissao       numeric NOT NULL,
    data_inicio_vigencia    timestamp(0) NOT NULL,
    UNIQUE (codigo_empresa, numero_tabela)
);

-- Every order carries both its sales team and its sales region; which of
-- them organises the sales depends on the company's parameters.
-- situacao: 'A' open, 'F' billed.
CREATE TABLE tarco_ven.pedido (
    sequencial_pedido       numeric PRIMARY KEY,
    codigo_empresa          numeric NOT NULL,
    numero_pedido           numeric NOT NULL,
    data_pedido             timestamp(0) NOT NULL,
    id_entidade             numeric NOT NULL,
    codigo_representante    numeric NOT NULL,
    id_equipe_venda         numeric,
    sequencial_regiao_venda numeric,
    -- The load (romaneio) the order ships in; NULL until it is loaded.
    sequencial_romaneio     numeric,
    sequencial_tabela_preco numeric NOT NULL,
    aliquota_comissao       numeric NOT NULL,
    quantidade              numeric NOT NULL,
    peso                    numeric NOT NULL,
    valor_total             numeric NOT NULL,
    situacao                varchar(1) NOT NULL CHECK (situacao IN ('A', 'F'))
);

-- The sales invoice that bills an order (one per order).
CREATE TABLE tarco_ven.nota_fiscal (
    sequencial_nota_fiscal numeric PRIMARY KEY,
    codigo_empresa         numeric NOT NULL,
    sequencial_pedido      numeric NOT NULL UNIQUE,
    numero_nota            numeric NOT NULL,
    serie                  varchar(3) NOT NULL,
    data_emissao           timestamp(0) NOT NULL,
    quantidade             numeric NOT NULL,
    peso                   numeric NOT NULL,
    valor_total            numeric NOT NULL,
    -- What the invoice's titles have received in all; kept by the trigger
    -- on TARCO_FIN.TITULO_RECEBER.
    valor_recebido         numeric DEFAULT 0 NOT NULL
);

-- Installments of a sales invoice; valor_recebido is what has been paid.
CREATE TABLE tarco_fin.titulo_receber (
    sequencial_titulo_receber numeric PRIMARY KEY,
    codigo_empresa            numeric NOT NULL,
    sequencial_nota_fiscal    numeric NOT NULL,
    numero_titulo             varchar(20) NOT NULL,
    parcela                   numeric NOT NULL,
    data_emissao              timestamp(0) NOT NULL,
    data_vencimento           timestamp(0) NOT NULL,
    valor                     numeric NOT NULL,
    valor_recebido            numeric DEFAULT 0 NOT NULL,
    data_recebimento          timestamp(0)
);

-- The agents' current account: one commission entry each. An entry is
-- released by the receipt of a title (sequencial_titulo_liberacao) of an
-- order, at the order's commission rate; valor = valor_base * rate / 100.
CREATE TABLE tarco_fin.conta_corrente_agente (
    sequencial_conta_corrente   numeric PRIMARY KEY,
    codigo_empresa              numeric NOT NULL,
    codigo_representante        numeric NOT NULL,
    data                        timestamp(0) NOT NULL,
    sequencial_especie_comissao numeric NOT NULL,
    sequencial_pedido           numeric NOT NULL,
    sequencial_titulo_liberacao numeric NOT NULL,
    aliquota_comissao           numeric NOT NULL,
    valor_base                  numeric NOT NULL,
    valor                       numeric NOT NULL
);

CREATE VIEW tarco_ven.v_entidade AS
SELECT id_entidade, tipo_pessoa, razao_social, nome_fantasia, cnpj_cpf, cidade, uf
  FROM tarco.entidade;

-- Billed orders, one row per receivable title. The figures are the whole
-- order's: its billed quantity and weight, and the part of them that has
-- been paid, in proportion to what all the order's titles received. In a
-- company organised by regions the team columns hold the order's sales
-- region (its number as text, and its name).
CREATE VIEW tarco_ven.v_pedidos_faturados AS
SELECT p.codigo_empresa,
       (CASE WHEN par.filtro_digitacao_pedido = 'R' THEN p.sequencial_regiao_venda::text
             ELSE ev.codigo_equipe_venda END)::varchar(10) AS codigo_equipe_venda,
       (CASE WHEN par.filtro_digitacao_pedido = 'R' THEN rv.nome
             ELSE ev.descricao END)::varchar(60) AS descricao_equipe_venda,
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
  FROM tarco_ven.pedido p
  JOIN tarco_ven.parametros par ON par.codigo_empresa = p.codigo_empresa
  JOIN tarco_fin.representante r ON r.codigo_representante = p.codigo_representante
  JOIN tarco_ven.nota_fiscal nf ON nf.sequencial_pedido = p.sequencial_pedido
  JOIN tarco_fin.titulo_receber t ON t.sequencial_nota_fiscal = nf.sequencial_nota_fiscal
  LEFT JOIN tarco_ven.equipe_venda ev ON ev.id_equipe_venda = p.id_equipe_venda
  LEFT JOIN tarco_fin.regiao_venda rv ON rv.sequencial_regiao_venda = p.sequencial_regiao_venda;

-- ---- after a bulk load: keys between tables, indexes, trigger, routines ----

------------------------------------------------------------------------------
-- Keys between tables, indexes and the trigger that keeps an invoice's
-- received value. A bulk load (the demo loader) runs the script up to the
-- line above, fills the tables, then runs the rest: the server checks each
-- key and builds each index once instead of row by row.
------------------------------------------------------------------------------

ALTER TABLE tarco_fis.plano_conta
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_fis.lancamento_contabil
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco.usuario_empresa
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_rh.funcionario
    ADD FOREIGN KEY (id_entidade) REFERENCES tarco.entidade (id_entidade);
ALTER TABLE tarco_fin.regiao_usuario
    ADD FOREIGN KEY (sequencial_regiao_venda) REFERENCES tarco_fin.regiao_venda (sequencial_regiao_venda);
ALTER TABLE tarco_fin.representante
    ADD FOREIGN KEY (id_entidade) REFERENCES tarco.entidade (id_entidade);
ALTER TABLE tarco_fin.regiao_representante
    ADD FOREIGN KEY (sequencial_regiao_venda) REFERENCES tarco_fin.regiao_venda (sequencial_regiao_venda);
ALTER TABLE tarco_fin.regiao_representante
    ADD FOREIGN KEY (codigo_representante) REFERENCES tarco_fin.representante (codigo_representante);
ALTER TABLE tarco_ven.parametros
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_ven.equipe_venda_usuario
    ADD FOREIGN KEY (id_equipe_venda) REFERENCES tarco_ven.equipe_venda (id_equipe_venda);
ALTER TABLE tarco_ven.equipe_venda_membro
    ADD FOREIGN KEY (id_equipe_venda) REFERENCES tarco_ven.equipe_venda (id_equipe_venda);
ALTER TABLE tarco_ven.equipe_venda_membro
    ADD FOREIGN KEY (codigo_representante) REFERENCES tarco_fin.representante (codigo_representante);
ALTER TABLE tarco_ven.tabela_preco
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (id_entidade) REFERENCES tarco.entidade (id_entidade);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (codigo_representante) REFERENCES tarco_fin.representante (codigo_representante);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (id_equipe_venda) REFERENCES tarco_ven.equipe_venda (id_equipe_venda);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (sequencial_regiao_venda) REFERENCES tarco_fin.regiao_venda (sequencial_regiao_venda);
ALTER TABLE tarco_ven.pedido
    ADD FOREIGN KEY (sequencial_tabela_preco) REFERENCES tarco_ven.tabela_preco (sequencial_tabela_preco);
ALTER TABLE tarco_ven.nota_fiscal
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_ven.nota_fiscal
    ADD FOREIGN KEY (sequencial_pedido) REFERENCES tarco_ven.pedido (sequencial_pedido);
ALTER TABLE tarco_fin.titulo_receber
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_fin.titulo_receber
    ADD FOREIGN KEY (sequencial_nota_fiscal) REFERENCES tarco_ven.nota_fiscal (sequencial_nota_fiscal);
ALTER TABLE tarco_fin.conta_corrente_agente
    ADD FOREIGN KEY (codigo_empresa) REFERENCES tarco_fis.empresa (codigo_empresa);
ALTER TABLE tarco_fin.conta_corrente_agente
    ADD FOREIGN KEY (codigo_representante) REFERENCES tarco_fin.representante (codigo_representante);
ALTER TABLE tarco_fin.conta_corrente_agente
    ADD FOREIGN KEY (sequencial_especie_comissao) REFERENCES tarco_fin.especie_comissao (sequencial_especie_comissao);
ALTER TABLE tarco_fin.conta_corrente_agente
    ADD FOREIGN KEY (sequencial_pedido) REFERENCES tarco_ven.pedido (sequencial_pedido);
ALTER TABLE tarco_fin.conta_corrente_agente
    ADD FOREIGN KEY (sequencial_titulo_liberacao) REFERENCES tarco_fin.titulo_receber (sequencial_titulo_receber);

-- The VEN111 report reads the agents' current account by entry date and
-- reaches the billed orders through the releasing title.
CREATE INDEX conta_corrente_agente_data
    ON tarco_fin.conta_corrente_agente (data, sequencial_titulo_liberacao, sequencial_pedido,
                                        aliquota_comissao, sequencial_especie_comissao, valor_base, valor);
CREATE INDEX conta_corrente_agente_titulo ON tarco_fin.conta_corrente_agente (sequencial_titulo_liberacao);
CREATE INDEX conta_corrente_agente_rep ON tarco_fin.conta_corrente_agente (codigo_representante, data);
CREATE INDEX titulo_receber_nota ON tarco_fin.titulo_receber (sequencial_nota_fiscal, valor_recebido);
CREATE INDEX pedido_representante ON tarco_ven.pedido (codigo_representante, codigo_empresa);
CREATE INDEX pedido_empresa_data ON tarco_ven.pedido (codigo_empresa, data_pedido);
CREATE INDEX equipe_venda_usuario_username ON tarco_ven.equipe_venda_usuario (username);
CREATE INDEX equipe_venda_membro_representante ON tarco_ven.equipe_venda_membro (codigo_representante);
CREATE INDEX regiao_usuario_usuario ON tarco_fin.regiao_usuario (usuario);
CREATE INDEX regiao_representante_representante ON tarco_fin.regiao_representante (codigo_representante);
CREATE INDEX representante_entidade ON tarco_fin.representante (id_entidade);
CREATE INDEX lancamento_contabil_empresa ON tarco_fis.lancamento_contabil (codigo_empresa, situacao);

-- Every column that refers to another table has its index, as a host's
-- schema has them: joins through it and deletes of the row it refers to
-- never read the whole table.
CREATE INDEX conta_corrente_agente_pedido ON tarco_fin.conta_corrente_agente (sequencial_pedido);
CREATE INDEX conta_corrente_agente_especie ON tarco_fin.conta_corrente_agente (sequencial_especie_comissao);
CREATE INDEX pedido_tabela_preco ON tarco_ven.pedido (sequencial_tabela_preco);
CREATE INDEX pedido_equipe_venda ON tarco_ven.pedido (id_equipe_venda);
CREATE INDEX pedido_regiao_venda ON tarco_ven.pedido (sequencial_regiao_venda);
CREATE INDEX pedido_entidade ON tarco_ven.pedido (id_entidade);

-- The report looks up the kind of each commission entry and the price
-- table of each order: indexes that hold what it reads, so the lookups
-- never visit the tables (once VACUUM has marked their pages all-visible).
CREATE INDEX especie_comissao_operacao
    ON tarco_fin.especie_comissao (sequencial_especie_comissao) INCLUDE (operacao);
CREATE INDEX tabela_preco_numero ON tarco_ven.tabela_preco (sequencial_tabela_preco) INCLUDE (numero_tabela);

-- An invoice's received value follows its titles (a bulk load sets it
-- itself).
CREATE FUNCTION tarco_fin.titulo_receber_nota() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    notas numeric[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        notas := ARRAY[NEW.sequencial_nota_fiscal];
    ELSIF TG_OP = 'UPDATE' THEN
        notas := ARRAY[OLD.sequencial_nota_fiscal, NEW.sequencial_nota_fiscal];
    ELSE
        notas := ARRAY[OLD.sequencial_nota_fiscal];
    END IF;
    UPDATE tarco_ven.nota_fiscal nf
       SET valor_recebido = (SELECT coalesce(sum(t.valor_recebido), 0) FROM tarco_fin.titulo_receber t
                              WHERE t.sequencial_nota_fiscal = nf.sequencial_nota_fiscal)
     WHERE nf.sequencial_nota_fiscal = ANY (notas);
    RETURN NULL;
END
$$;

CREATE TRIGGER titulo_receber_nota
AFTER INSERT OR DELETE OR UPDATE OF valor_recebido, sequencial_nota_fiscal ON tarco_fin.titulo_receber
FOR EACH ROW EXECUTE FUNCTION tarco_fin.titulo_receber_nota();

------------------------------------------------------------------------------
-- The host's routines
------------------------------------------------------------------------------

-- TARCO.PKG_TARCO: the session's current company. It is a session setting,
-- kept when a transaction commits; a rolled-back transaction takes back a
-- change it made (Oracle's package state would keep it), so the library
-- sets the company in autocommit.
CREATE FUNCTION tarco.pkg_tarco__set_empresa(p_codigo numeric) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('tarco.empresa', coalesce(trim_scale(p_codigo)::text, ''), false);
END
$$;

-- After a rolled-back transaction an unset setting reads '', hence nullif.
CREATE FUNCTION tarco.pkg_tarco__get_empresa() RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT nullif(current_setting('tarco.empresa', true), '')::numeric
$$;

-- TARCO.PERMISSAO_EMPRESA: 1 when the session's user may work with the
-- company (TARCO.USUARIO_EMPRESA), otherwise 0.
CREATE FUNCTION tarco.permissao_empresa(p_codigo numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN EXISTS (SELECT 1 FROM tarco.usuario_empresa ue
                              WHERE ue.username = public.ora_user() AND ue.codigo_empresa = p_codigo)
                THEN 1 ELSE 0 END::numeric
$$;

-- TARCO.SET_NLS_PARAMETERS: the host's national-language settings as
-- session settings (nls.date_format, nls.numeric_characters, nls.language,
-- nls.territory).
CREATE FUNCTION tarco.set_nls_parameters() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    PERFORM set_config('nls.date_format', 'DD/MM/YYYY', false);
    PERFORM set_config('nls.numeric_characters', ',.', false);
    PERFORM set_config('nls.language', 'BRAZILIAN PORTUGUESE', false);
    PERFORM set_config('nls.territory', 'BRAZIL', false);
END
$$;

-- TARCO.PKG_ERRO.MENSAGEM_ERRO: the message a user reads for a raw database
-- error text (Oracle's ORA-nnnnn, PostgreSQL's or the embedded engine's),
-- or NULL when the host does not explain it. A message with %1 takes the
-- object the error names: " (TARCO_VEN.PK_PEDIDO)".
CREATE FUNCTION tarco.pkg_erro__mensagem_erro(p_texto text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    partes text[];
    regra record;
    objeto text;
BEGIN
    IF p_texto IS NULL OR btrim(p_texto) = '' THEN
        RETURN NULL;
    END IF;
    -- RAISE_APPLICATION_ERROR texts (ORA-20000 to ORA-20999) are the host's
    -- own messages: the first line after the code.
    partes := regexp_match(p_texto, 'ORA-20\d\d\d: *([^\r\n]*)');
    IF partes IS NOT NULL AND btrim(partes[1]) <> '' THEN
        RETURN btrim(partes[1]);
    END IF;
    partes := regexp_match(p_texto, 'null value in column "([^"]*)" of relation "([^"]*)" violates not-null constraint',
                           'i');
    IF partes IS NOT NULL THEN
        RETURN format('Campo obrigatório não informado (%s).', upper(partes[2] || '.' || partes[1]));
    END IF;
    FOR regra IN
        SELECT r.padrao, r.mensagem
          FROM (VALUES
            (1, 'ORA-0(?:3113|3114|3135|1012|0028|2396)|ORA-12(?:170|514|541|543)|unable to open database file'
                || '|disk I/O error|connection is not open|server closed the connection unexpectedly'
                || '|terminating connection|no connection to the server|could not connect to (?:the )?server'
                || '|connection to server .* failed|could not receive data from server',
             'A conexão com o banco de dados foi interrompida. Entre novamente no sistema; '
                || 'se o problema continuar, procure o suporte.'),
            (2, 'ORA-000(?:54|60)|ORA-30006|database (?:table |schema )?is locked|database is busy'
                || '|could not obtain lock|deadlock detected|canceling statement due to lock timeout'
                || '|could not serialize access',
             'O registro está sendo alterado por outro usuário. Aguarde alguns instantes e tente novamente.'),
            (3, 'ORA-00001: unique constraint \(([^)]*)\)|(?:UNIQUE|PRIMARY KEY) constraint failed: ([^\n]+)'
                || '|duplicate key value violates unique constraint "([^"]*)"|ORA-00001',
             'Registro já cadastrado: já existe um registro com esta identificação%1.'),
            (4, 'ORA-02291: integrity constraint \(([^)]*)\)'
                || '|insert or update on table "[^"]*" violates foreign key constraint "([^"]*)"|ORA-02291',
             'Registro relacionado não cadastrado: informe um código que exista no cadastro%1.'),
            (5, 'ORA-02292: integrity constraint \(([^)]*)\)'
                || '|update or delete on table "[^"]*" violates foreign key constraint "([^"]*)"|ORA-02292',
             'Este registro não pode ser excluído ou alterado porque há outros registros que dependem dele%1.'),
            (6, 'FOREIGN KEY constraint failed',
             'Operação não permitida: o registro faz referência a um cadastro inexistente '
                || 'ou há outros registros que dependem dele.'),
            (7, 'ORA-0140[07]: cannot (?:insert|update) [^(]*\(([^)]*)\)|NOT NULL constraint failed: ([^\n]+)'
                || '|ORA-0140[07]',
             'Campo obrigatório não informado%1.'),
            (8, 'ORA-00942|no such table: ([^\s]+)|relation "([^"]*)" does not exist',
             'Tabela ou visão não encontrada no banco de dados%1. Procure o suporte.'),
            (9, 'ORA-01403|no data found|query returned no rows',
             'Registro não encontrado. Ele pode ter sido excluído por outro usuário; '
                || 'atualize a consulta e tente novamente.')
          ) AS r (ordem, padrao, mensagem)
         ORDER BY r.ordem
    LOOP
        partes := regexp_match(p_texto, regra.padrao, 'i');
        CONTINUE WHEN partes IS NULL;
        IF position('%1' IN regra.mensagem) = 0 THEN
            RETURN regra.mensagem;
        END IF;
        SELECT p.parte INTO objeto
          FROM unnest(partes) WITH ORDINALITY AS p (parte, n)
         WHERE coalesce(p.parte, '') <> ''
         ORDER BY p.n
         LIMIT 1;
        objeto := upper(replace(replace(btrim(coalesce(objeto, '')), '"', ''), '__', '.'));
        RETURN replace(regra.mensagem, '%1', CASE WHEN objeto = '' THEN '' ELSE ' (' || objeto || ')' END);
    END LOOP;
    RETURN NULL;
END
$$;

-- TARCO_FIS.PKG_CONTABIL.CONTABILIZA: posts a pending posting; when
-- something keeps it from being posted, fails with ORA-20100 and the
-- marker CTB_ONLINE. An unknown posting fails with ORA-01403; one already
-- posted is left as it is.
CREATE FUNCTION tarco_fis.pkg_contabil__contabiliza(p_lancamento numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    lancamento record;
    problema text;
BEGIN
    SELECT l.situacao, l.especie, l.documento INTO lancamento
      FROM tarco_fis.lancamento_contabil l
     WHERE l.sequencial_lancamento = p_lancamento;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-01403: no data found' USING ERRCODE = 'P0002';
    END IF;
    IF lancamento.situacao = 'C' THEN
        RETURN;
    END IF;
    SELECT v.descricao_erro INTO problema
      FROM tarco_fis.v_inconsistencia_lancamento v
     WHERE v.sequencial_lancamento = p_lancamento
     LIMIT 1;
    IF problema IS NOT NULL THEN
        RAISE EXCEPTION 'ORA-20100: CTB_ONLINE - Lançamento contábil % (% %) não contabilizado: %',
            trim_scale(p_lancamento), lancamento.especie, coalesce(lancamento.documento, ''), problema;
    END IF;
    UPDATE tarco_fis.lancamento_contabil SET situacao = 'C' WHERE sequencial_lancamento = p_lancamento;
END
$$;

-- GRAVA_INCONSISTENCIA: lists (in the session's own rows, emptied first)
-- the problems of the not yet posted postings of the current company (of
-- every company when none, or 0, is current) and marks them 'I'.
CREATE FUNCTION tarco_fis.pkg_inconsistencia_contabil__grava_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    empresa numeric := tarco.pkg_tarco__get_empresa();
BEGIN
    DELETE FROM tarco_fis.inconsistencia_contabilizacao;
    INSERT INTO tarco_fis.inconsistencia_contabilizacao
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT v.codigo_empresa, v.data, v.sequencial_lancamento, v.especie, v.documento, v.descricao_erro
      FROM tarco_fis.v_inconsistencia_lancamento v
     WHERE v.situacao IN ('P', 'I')
       AND (empresa IS NULL OR empresa <= 0 OR v.codigo_empresa = empresa)
     ORDER BY v.data, v.sequencial_lancamento;
    UPDATE tarco_fis.lancamento_contabil
       SET situacao = 'I'
     WHERE situacao = 'P'
       AND sequencial_lancamento IN (SELECT i.chave FROM tarco_fis.inconsistencia_contabilizacao i);
END
$$;

-- ZERA_INCONSISTENCIA: puts the postings of the session's listing back to
-- pending, so the next accounting run takes them again.
CREATE FUNCTION tarco_fis.pkg_inconsistencia_contabil__zera_inconsistencia() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    UPDATE tarco_fis.lancamento_contabil
       SET situacao = 'P'
     WHERE situacao = 'I'
       AND sequencial_lancamento IN (SELECT i.chave FROM tarco_fis.inconsistencia_contabilizacao i);
END
$$;

------------------------------------------------------------------------------
-- Privileges: TARCO_USER works with every table and view; the rows behind
-- the session-private views stay out of reach.
------------------------------------------------------------------------------

GRANT USAGE ON SCHEMA tarco, tarco_fis, tarco_ven, tarco_fin, tarco_rh TO tarco_user;
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA tarco, tarco_fis, tarco_ven, tarco_fin, tarco_rh
    TO tarco_user;
REVOKE ALL ON tarco.tarco_session_dados, tarco_fis.inconsistencia_contabilizacao_dados FROM tarco_user;
