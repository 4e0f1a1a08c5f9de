begin
  -- company
  tarco.pkg_tarco.set_empresa(:Empresa || '');
  null;
  DELETE TARCO_FIS.INCONSISTENCIA_CONTABILIZACAO;
end;