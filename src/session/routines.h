#pragma once
// Small database tasks the windows share. Each routine that touches the
// database runs one statement on its own query on the shared connection
// "Data_Base" and frees it before returning.

#include <QPixmap>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "data/query.h"
#include "data/record_change.h"
#include "data/value.h"
#include "widgets/control_roles.h"

namespace korva::session {

// The module's shared connection; throws when none was created.
data::Connection &dataBase();

// The company's legal name with a to z raised; "<Todas>" for codes of 0 or less.
QString NomeEmpresa(double codigoEmpresa);
// The logo of the session's company, or none when there is none or it cannot be read.
std::optional<QPixmap> LogotipoEmpresa();
QString UsuarioBanco();

// One column of the row whose key column equals the key (bound as text);
// null when there is no row. Table, column, key column and condition are the
// caller's own statement text, never text a user typed.
data::Value BuscaValor(const std::string &table, const std::string &column, const std::string &keyColumn,
                       const std::string &condition, const data::Value &key);

struct NamedValue {
    std::string name;
    QString text;  // the column's value as text; empty for null
};
// Several columns of that row (the key bound in its own type); none when there is no row.
std::optional<std::vector<NamedValue>> BuscaCampos(const std::string &table, const std::string &columns,
                                                   const std::string &keyColumn, const std::string &condition,
                                                   const data::Value &key);

// The session's company, as an integer.
data::Value EmpresaAtual();
// The next value of a sequence; any failure reads "Sequence <name> não existe!".
double ProximoSequencial(const std::string &sequence);
data::DateTime DataServidor();

// The names the windows know for two routines of the layers below.
inline void HabilitaControles(QWidget *container, bool enable) { widgets::setControlsEnabled(container, enable); }
inline bool RegistroAlterado(data::Query *dataset) { return data::recordChanged(dataset); }

data::Value IIf(const data::Value &condition, const data::Value &ifTrue, const data::Value &ifFalse);

}  // namespace korva::session
