select '('||to_char(emp.codigo_empresa,'09')||') '||emp.razao_social razao_social, emp.cidade ||' - ' ||emp.uf cidade
from tarco_fis.empresa emp
where tarco.permissao_empresa(emp.codigo_empresa) = 1
order by emp.codigo_empresa