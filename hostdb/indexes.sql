-- Indexes and triggers of the host database. They are created after the
-- tables are loaded, which is much faster than keeping them up to date row
-- by row; a bulk load sets the derived columns itself.

-- The VEN111 report reads the agents' current account by entry date and
-- reaches the billed orders through the releasing title. The index carries
-- every column the report reads, so the range scan never visits the table.
CREATE INDEX tarco_fin__conta_corrente_agente_data
    ON tarco_fin__conta_corrente_agente (data, sequencial_titulo_liberacao, sequencial_pedido,
                                         aliquota_comissao, sequencial_especie_comissao, valor_base, valor);
CREATE INDEX tarco_fin__conta_corrente_agente_titulo
    ON tarco_fin__conta_corrente_agente (sequencial_titulo_liberacao);
CREATE INDEX tarco_fin__conta_corrente_agente_rep
    ON tarco_fin__conta_corrente_agente (codigo_representante, data);

CREATE INDEX tarco_fin__titulo_receber_nota
    ON tarco_fin__titulo_receber (sequencial_nota_fiscal, valor_recebido);

-- Agent checks: orders of an agent in a company, newest first.
CREATE INDEX tarco_ven__pedido_representante
    ON tarco_ven__pedido (codigo_representante, codigo_empresa);
CREATE INDEX tarco_ven__pedido_empresa_data
    ON tarco_ven__pedido (codigo_empresa, data_pedido);

CREATE INDEX tarco_ven__equipe_venda_usuario_username
    ON tarco_ven__equipe_venda_usuario (username);
CREATE INDEX tarco_ven__equipe_venda_membro_representante
    ON tarco_ven__equipe_venda_membro (codigo_representante);
CREATE INDEX tarco_fin__regiao_usuario_usuario
    ON tarco_fin__regiao_usuario (usuario);
CREATE INDEX tarco_fin__regiao_representante_representante
    ON tarco_fin__regiao_representante (codigo_representante);
CREATE INDEX tarco_fin__representante_entidade
    ON tarco_fin__representante (id_entidade);

CREATE INDEX tarco_fis__lancamento_contabil_empresa
    ON tarco_fis__lancamento_contabil (codigo_empresa, situacao);
CREATE INDEX tarco_session_name
    ON tarco__tarco_session (name);

-- An invoice's received value follows its titles.
CREATE TRIGGER tarco_fin__titulo_receber_insert AFTER INSERT ON tarco_fin__titulo_receber
BEGIN
    UPDATE tarco_ven__nota_fiscal
       SET valor_recebido = (SELECT coalesce(sum(t.valor_recebido), 0) FROM tarco_fin__titulo_receber t
                              WHERE t.sequencial_nota_fiscal = NEW.sequencial_nota_fiscal)
     WHERE sequencial_nota_fiscal = NEW.sequencial_nota_fiscal;
END;

CREATE TRIGGER tarco_fin__titulo_receber_update
AFTER UPDATE OF valor_recebido, sequencial_nota_fiscal ON tarco_fin__titulo_receber
BEGIN
    UPDATE tarco_ven__nota_fiscal
       SET valor_recebido = (SELECT coalesce(sum(t.valor_recebido), 0) FROM tarco_fin__titulo_receber t
                              WHERE t.sequencial_nota_fiscal = tarco_ven__nota_fiscal.sequencial_nota_fiscal)
     WHERE sequencial_nota_fiscal IN (OLD.sequencial_nota_fiscal, NEW.sequencial_nota_fiscal);
END;

CREATE TRIGGER tarco_fin__titulo_receber_delete AFTER DELETE ON tarco_fin__titulo_receber
BEGIN
    UPDATE tarco_ven__nota_fiscal
       SET valor_recebido = (SELECT coalesce(sum(t.valor_recebido), 0) FROM tarco_fin__titulo_receber t
                              WHERE t.sequencial_nota_fiscal = OLD.sequencial_nota_fiscal)
     WHERE sequencial_nota_fiscal = OLD.sequencial_nota_fiscal;
END;
