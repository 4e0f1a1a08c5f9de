#pragma once

#include "platform/core/datetime.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>

// The small database routines the library's windows share. Each runs one
// statement on a query of its own through the alias "Data_Base" and
// releases it in every case. Errors travel to the caller, except for
// LogotipoEmpresa, which never fails.

// The company's legal name in upper case (ASCII letters only), "" when the
// company does not exist, "<Todas>" for a code of 0 or less (no statement).
QString NomeDaEmpresa(double CodigoEmpresa);

// The current company's logo as a new picture owned by the caller, or none.
std::unique_ptr<QImage> LogotipoEmpresa();

// The first column of the first row of
//   SELECT <Campo> FROM <Tabela> WHERE <Chave> = :1 [AND (<Condicao>)]
// with Valor bound as text, or Null. The first four arguments are SQL
// written by the calling code, never typed by the user.
QVariant BuscaCampo(const QString& Tabela, const QString& Campo, const QString& Chave, const QString& Condicao,
                    const QVariant& Valor);

// The session's current company code (0 when none is set).
QVariant EmpresaAtual();

// The database server's current local date and time.
platform::TDateTime DataHoraServidor();

// Reads the host's "*BDE*" rows of the session table into "NAME=VALUE"
// lines (each ended by CR LF) and deletes every marked row.
void LeParametrosSessao(QString& text);
