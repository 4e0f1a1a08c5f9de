SELECT * FROM (
select /*PRG #347*/ e.codigo_equipe_venda "Código", e.Descricao "Descricao" from tarco_ven.equipe_venda e
)
/* Clausula WHERE */
WHERE Upper("Descricao") LIKE '%%A\_B%%' ESCAPE '\' 
/* Clausula ORDER BY */
ORDER BY "Código"