/*
 * Answers small questions from the windows, mostly with a one-row select on the connection that
 * dataBase() looks up by name at each call. Statement text that differs between databases comes
 * from the connection's dialect, so the routines themselves stay the same for each driver.
 * Failures normally pass to the caller; LogotipoEmpresa turns them into no logo, and
 * ProximoSequencial into its own message.
 */
#include "session/routines.h"

#include "data/error.h"
#include "data/sql_text.h"

namespace korva::session {

using data::Query;
using data::Value;

namespace {

// Returns the SQL text of the call, not the company's code: callers splice it into a statement and
// the database evaluates it there.
std::string getEmpresa()
{
    return dataBase().dialect().callFunction("KORVA.PKG_KORVA.GET_EMPRESA", "");
}

// Only a to z: accented letters keep their case, as the ERP shows names.
QString upperAsciiOnly(const QString &s)
{
    // Lower-case letters lie 32 above their capitals, so "São" becomes "SãO".
    QString r = s;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
    return r;
}

// The parentheses keep an OR inside the condition from bypassing the key: without them, "a = 1 or
// b = 2" would also match rows with other keys.
void lookupStatement(Query &q, const std::string &columns, const std::string &table, const std::string &keyColumn,
                     const std::string &condition)
{
    q.sql().add("SELECT " + columns + " FROM " + table + " WHERE " + keyColumn + " = :1");
    if (!condition.empty()) q.sql().add("AND (" + condition + ")");
}

}  // namespace

data::Connection &dataBase()
{
    // The name must match the one TDataModule_Library gives its connection.
    data::Connection *c = data::Connection::find("Data_Base");
    if (!c) throw data::Error("the connection Data_Base does not exist");
    return *c;
}

QString NomeEmpresa(double codigoEmpresa)
{
    if (codigoEmpresa <= 0) return QStringLiteral("<Todas>");
    Query q(dataBase());
    q.sql().add("select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q.param("empresa").setFloat(codigoEmpresa);
    q.open();
    return upperAsciiOnly(QString::fromStdString(q.fieldByName("NOME").asText()));
}

std::optional<QPixmap> LogotipoEmpresa()
{
    try {
        Query q(dataBase());
        q.sql().add("SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA");
        q.sql().add(" WHERE CODIGO_EMPRESA = " + getEmpresa());
        q.open();
        if (q.isEmpty() || q.fieldByName("LOGOTIPO").isNull()) return std::nullopt;
        const std::string_view bytes = q.fieldByName("LOGOTIPO").value().blobBytes();
        QPixmap logo;
        // Bytes that form no readable picture count as no logo, just like a missing row or a null
        // column.
        if (!logo.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<uint>(bytes.size())))
            return std::nullopt;
        return logo;
    } catch (const std::exception &) {
        // A report prints without a logo rather than not at all.
        return std::nullopt;
    }
}

QString UsuarioBanco()
{
    Query q(dataBase());
    // The alias is quoted because USER is a reserved word in SQL.
    q.sql().add("select " + dataBase().dialect().currentUser() + " \"USER\" from dual");
    q.open();
    return QString::fromStdString(q.fieldByName("USER").asText());
}

Value BuscaValor(const std::string &table, const std::string &column, const std::string &keyColumn,
                 const std::string &condition, const Value &key)
{
    Query q(dataBase());
    lookupStatement(q, column, table, keyColumn, condition);
    q.param("1").setText(key.toText());
    q.open();
    // A missing row and a null column look the same to the caller; BuscaCampos tells them apart.
    if (q.isEmpty()) return Value();
    return q.field(0).value();
}

std::optional<std::vector<NamedValue>> BuscaCampos(const std::string &table, const std::string &columns,
                                                   const std::string &keyColumn, const std::string &condition,
                                                   const Value &key)
{
    Query q(dataBase());
    lookupStatement(q, columns, table, keyColumn, condition);
    // Unlike BuscaValor, which binds the key as text, this leaves the comparison to the key's own
    // type.
    q.param("1").setValue(key);
    q.open();
    if (q.isEmpty()) return std::nullopt;
    std::vector<NamedValue> values;
    for (int i = 0; i < q.fieldCount(); ++i)
        values.push_back({q.field(i).name(), QString::fromStdString(q.field(i).asText())});
    return values;
}

Value EmpresaAtual()
{
    Query q(dataBase());
    q.sql().add("select " + getEmpresa() + " EMPRESA from dual");
    q.open();
    return Value(q.fieldByName("EMPRESA").asInteger());
}

double ProximoSequencial(const std::string &sequence)
{
    // Trimmed before the try block, so the statement and the error message show the same name.
    const std::string name = data::trimBlanks(sequence);
    try {
        Query q(dataBase());
        q.sql().add("SELECT " + dataBase().dialect().nextValue(name) + " SEQUENCIAL FROM DUAL");
        q.open();
        // Each successful call takes a new number from the sequence, so call it only when the
        // number will be used.
        return q.fieldByName("SEQUENCIAL").asFloat();
    } catch (const std::exception &) {
        throw data::Error("Sequence " + name + " não existe!");
    }
}

data::DateTime DataServidor()
{
    Query q(dataBase());
    q.sql().add("SELECT " + dataBase().dialect().serverClock() + " \"Data\" FROM DUAL");
    q.open();
    return q.fieldByName("Data").asDateTime();
}

Value IIf(const Value &condition, const Value &ifTrue, const Value &ifFalse)
{
    // Both values are computed before the call, whichever is chosen, so neither argument may rely
    // on the condition to be valid.
    return condition.toBool() ? ifTrue : ifFalse;
}

}  // namespace korva::session
