-- Objects each session creates for itself when its connection is prepared:
-- Oracle's global temporary tables. A TEMP table is private to the SQLite
-- connection and shadows nothing, so the unqualified (mangled) name reaches
-- it from every statement of that session.

-- Filled by TARCO_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA with
-- what keeps the session's company's postings from being posted.
CREATE TEMP TABLE IF NOT EXISTS tarco_fis__inconsistencia_contabilizacao (
    codigo_empresa NUMBER NOT NULL,
    data           DATE NOT NULL,
    chave          NUMBER NOT NULL,
    especie        VARCHAR2(40) NOT NULL,
    documento      VARCHAR2(40),
    descricao_erro CLOB NOT NULL
);
