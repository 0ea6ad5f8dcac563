#include "erpdb/postgres/history.h"

#include <stdexcept>

#include "erpdb/postgres/schema.h"

namespace korva::erpdb::postgres {

namespace {

// The planner guesses a transition table's rows and, for a list of 100,000
// prices, guesses millions and compiles the statement: slower than running it.
// It also pairs the old and new rows of an update by sorting both; hashing
// one of them records 100,000 changed prices a tenth of a second sooner.
const char *kRights =
    "SECURITY DEFINER SET search_path = pg_catalog, pg_temp SET jit = off SET enable_mergejoin = off";

// The role the session works under: the one it switched to with SET ROLE, or
// its login. Read from the setting, which a function running with its
// owner's rights does not change (current_user would name the owner).
// The transaction's number, of a fixed width so that operations sort in
// their order as text.
const char *kOperacao = R"sql(
CREATE FUNCTION korva.historico_operacao() RETURNS text LANGUAGE sql VOLATILE AS $$
  SELECT pg_catalog.lpad(pg_catalog.pg_current_xact_id()::text, 20, '0')
$$)sql";

const char *kUsuarioBanco = R"sql(
CREATE FUNCTION korva.usuario_banco() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN pg_catalog.current_setting('role') = 'none' THEN session_user::text
              ELSE pg_catalog.current_setting('role') END
$$)sql";

// A value as the history keeps it, as the other backend writes it: numbers
// without trailing zeros, dates and times in ISO form whatever the session's
// date style.
std::string asText(const Column &c, const std::string &value)
{
    switch (c.type) {
    case ColumnType::Number: return "korva.texto_numero(" + value + ")";
    case ColumnType::Date: return "pg_catalog.to_char(" + value + ", 'YYYY-MM-DD')";
    case ColumnType::Timestamp: return "pg_catalog.to_char(" + value + ", 'YYYY-MM-DD HH24:MI:SS')";
    case ColumnType::Text:
    case ColumnType::Blob: break;
    }
    return value + "::text";
}

std::string quoted(const std::string &text) { return "'" + text + "'"; }

std::string historyOf(const Table &t) { return qualified(t.schema, kHistoryTable); }

std::string columnOrNull(const Table &t, const std::string &row, const char *name)
{
    return t.column(name) ? row + "." + lower(name) : std::string("NULL");
}

const std::string kColumns =
    "(id_operacao, data_alteracao, usuario_banco, usuario_erp, tabela, acao, chave, registro, id_base_custo, "
    "id_unidade, id_grupo_rateio, coluna, valor_anterior, valor_novo)";

// What every row of one change carries; `row` names the changed row.
std::string common(const Table &t, const char *action, const std::string &row)
{
    std::string identity;
    for (const std::string &c : t.historyIdentity())
        identity += (identity.empty() ? "" : " || ' / ' || ") + std::string("COALESCE(") +
                    asText(*t.column(c), row + "." + lower(c)) + ", '')";
    return "v_operacao, LOCALTIMESTAMP(0), v_banco, v_erp, " + quoted(t.qualifiedName()) + ", " + quoted(action) +
           ", " + row + "." + lower(t.singleNumericKey()) + ", " + (identity.empty() ? "NULL" : identity) + ", " +
           columnOrNull(t, row, "ID_BASE_CUSTO") + ", " + columnOrNull(t, row, "ID_UNIDADE") + ", " +
           columnOrNull(t, row, "ID_GRUPO_RATEIO");
}

// An insert or a delete: one row per recorded column that holds a value; a
// row of a fully recorded table with nothing in them still leaves one row,
// without a column.
std::string insertOrDelete(const Table &t, bool insert)
{
    const std::string row = insert ? "n" : "o";
    std::vector<std::string> values, filled;
    for (const std::string &c : t.recordedOnInsertAndDelete()) {
        values.push_back("(" + quoted(c) + ", " + asText(*t.column(c), row + "." + lower(c)) + ")");
        filled.push_back(row + "." + lower(c) + " IS NOT NULL");
    }
    std::string condition = "c.valor IS NOT NULL";
    if (t.historyColumns.empty()) {
        values.push_back("(NULL, NULL)");
        condition += filled.empty() ? " OR c.coluna IS NULL"
                                    : " OR (c.coluna IS NULL AND NOT (" + join(filled, " OR ") + "))";
    }
    return "    INSERT INTO " + historyOf(t) + " " + kColumns + "\n    SELECT " + common(t, insert ? "I" : "E", row) +
           ", c.coluna, " + (insert ? "NULL, c.valor" : "c.valor, NULL") + "\n      FROM " +
           (insert ? "novas n" : "antigas o") + " CROSS JOIN LATERAL (VALUES " + join(values, ", ") +
           ") c(coluna, valor)\n     WHERE " + condition + ";\n";
}

std::string update(const Table &t)
{
    const std::string key = lower(t.singleNumericKey());
    // One branch per column, each writing its texts only when the column
    // changed: a price list that changes one column of 90,000 rows converts
    // 180,000 values, not 720,000.
    std::vector<std::string> branches;
    for (const std::string &c : t.trackedColumns()) {
        const std::string n = lower(c);
        branches.push_back("SELECT " + quoted(c) + ", " + asText(*t.column(c), "o." + n) + ", " +
                           asText(*t.column(c), "n." + n) + " WHERE o." + n + " IS DISTINCT FROM n." + n);
    }
    return "    INSERT INTO " + historyOf(t) + " " + kColumns + "\n    SELECT " + common(t, "A", "n") +
           ", c.coluna, c.antes, c.depois\n      FROM antigas o JOIN novas n ON n." + key + " = o." + key +
           "\n     CROSS JOIN LATERAL (" + join(branches, "\n       UNION ALL ") + ") c(coluna, antes, depois);\n";
}

std::string functionName(const Table &t) { return qualified(t.schema, "historico_" + t.name); }

std::string triggerName(const Table &t, const char *action)
{
    return "tg_" + lower(t.name) + "_historico_" + action;
}

std::vector<std::string> tableObjects(const Table &t)
{
    if (t.singleNumericKey().empty()) throw std::logic_error(t.qualifiedName() + " has no numeric key");
    const std::string function = functionName(t);
    const std::string table = qualified(t.schema, t.name);
    return {
        // Once per statement: every row it changed, in one insert.
        "CREATE FUNCTION " + function + "() RETURNS trigger LANGUAGE plpgsql " + kRights +
            " AS $$\nDECLARE\n"
            "  v_operacao text := korva.historico_operacao();\n"
            "  v_banco text := korva.usuario_banco();\n"
            "  v_erp text := pg_catalog.upper(session_user::text);\n"
            "BEGIN\n  IF TG_OP = 'INSERT' THEN\n" +
            insertOrDelete(t, true) + "  ELSIF TG_OP = 'UPDATE' THEN\n" + update(t) + "  ELSE\n" +
            insertOrDelete(t, false) + "  END IF;\n  RETURN NULL;\nEND\n$$",
        "REVOKE ALL ON FUNCTION " + function + "() FROM PUBLIC",
        "CREATE TRIGGER " + triggerName(t, "i") + " AFTER INSERT ON " + table +
            " REFERENCING NEW TABLE AS novas FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()",
        "CREATE TRIGGER " + triggerName(t, "a") + " AFTER UPDATE ON " + table +
            " REFERENCING OLD TABLE AS antigas NEW TABLE AS novas FOR EACH STATEMENT EXECUTE FUNCTION " + function +
            "()",
        "CREATE TRIGGER " + triggerName(t, "e") + " AFTER DELETE ON " + table +
            " REFERENCING OLD TABLE AS antigas FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()",
    };
}

// The summary row of a copy or an import, in the operation of its rows.
// Only the routines below call it.
std::string resumo()
{
    return std::string(R"sql(
CREATE FUNCTION korva_cst.historico_resumo(p_tabela text, p_rotina text, p_id_base_custo numeric, p_descricao text)
RETURNS void LANGUAGE sql )sql") +
           kRights + R"sql( AS $$
  INSERT INTO korva_cst.historico_alteracao (id_operacao, data_alteracao, usuario_banco, usuario_erp, tabela, acao,
                                             chave, registro, id_base_custo, id_unidade, valor_novo)
  SELECT korva.historico_operacao(), LOCALTIMESTAMP(0), korva.usuario_banco(),
         pg_catalog.upper(session_user::text), p_tabela, 'R', p_id_base_custo, p_rotina, p_id_base_custo,
         b.id_unidade, p_descricao
    FROM korva_cst.base_custo b WHERE b.id_base_custo = p_id_base_custo
$$)sql";
}

// Called by the import, which runs with its owner's rights.
std::string resumoImportacao()
{
    return std::string(R"sql(
CREATE FUNCTION korva_cst."historico.resumo_importacao"(p_modo text, p_id_base_custo numeric)
RETURNS void LANGUAGE sql )sql") +
           kRights + R"sql( AS $$
  SELECT korva_cst.historico_resumo('KORVA_CST.BASE_CUSTO_REFERENCIA', 'IMPORTA_BASE_CUSTO_REFERENCIA', p_id_base_custo,
           'Importação de preços de referência (' || CASE p_modo WHEN 'S' THEN 'Sobrepor' ELSE 'Atualizar' END ||
           '): ' || (SELECT count(*) FROM korva_cst.base_custo_referencia WHERE id_base_custo = p_id_base_custo) ||
           ' preços no período')
$$)sql";
}

// Called by the copy, which runs with its caller's rights: so the users'
// role may call it, and it names as a copy only a period that the caller's
// own transaction created.
std::string resumoCopia(const Catalog &c)
{
    std::vector<std::string> counts;
    for (const Table *t : c.periodDetailTables())
        counts.push_back("(SELECT count(*) FROM " + qualified(t->schema, t->name) +
                         " WHERE id_base_custo = p_id_base_custo)");
    return std::string(R"sql(
CREATE FUNCTION korva_cst."historico.resumo_copia"(p_id_base_custo numeric, p_origem numeric)
RETURNS void LANGUAGE plpgsql )sql") +
           kRights + R"sql( AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM korva_cst.historico_alteracao
                  WHERE id_base_custo = p_id_base_custo AND tabela = 'KORVA_CST.BASE_CUSTO' AND acao = 'I'
                    AND id_operacao = korva.historico_operacao()) THEN
    RAISE EXCEPTION 'O período % não foi criado nesta transação.', korva.texto_numero(p_id_base_custo);
  END IF;
  PERFORM korva_cst.historico_resumo('KORVA_CST.BASE_CUSTO', 'COPIA', p_id_base_custo,
            'Cópia do período ' || korva.texto_numero(p_origem) || ' (' ||
            COALESCE((SELECT periodo FROM korva_cst.base_custo WHERE id_base_custo = p_origem), '') || '): ' ||
            ()sql" + join(counts, " + ") +
           R"sql() || ' linhas de detalhe');
END
$$)sql";
}

}  // namespace

std::vector<std::string> historyObjects(const Catalog &c)
{
    std::vector<std::string> out = {kOperacao, kUsuarioBanco};
    for (const Table *t : c.historyTables())
        for (std::string &s : tableObjects(*t)) out.push_back(std::move(s));
    out.push_back(resumo());
    out.push_back(resumoImportacao());
    out.push_back(resumoCopia(c));
    const std::string role = kUserRole;
    for (const char *f : {"korva_cst.historico_resumo(text, text, numeric, text)",
                          "korva_cst.\"historico.resumo_importacao\"(text, numeric)",
                          "korva_cst.\"historico.resumo_copia\"(numeric, numeric)"})
        out.push_back(std::string("REVOKE ALL ON FUNCTION ") + f + " FROM PUBLIC");
    out.push_back("GRANT EXECUTE ON FUNCTION korva_cst.\"historico.resumo_copia\"(numeric, numeric) TO " + role);
    return out;
}

std::vector<std::string> switchHistory(const Catalog &c, bool on)
{
    std::vector<std::string> out;
    for (const Table *t : c.historyTables())
        for (const char *action : {"i", "a", "e"})
            out.push_back("ALTER TABLE " + qualified(t->schema, t->name) + (on ? " ENABLE" : " DISABLE") +
                          " TRIGGER " + triggerName(*t, action));
    return out;
}

}  // namespace korva::erpdb::postgres
