#include "costing/change_history.h"

#include <algorithm>
#include <set>

#include "costing/costing_figures.h"

namespace korva::costing {

namespace {

std::string literal(const std::string &text) { return data::Dialect::quoteText(text); }

// What the windows call each table and column.
std::string tableCaption()
{
    std::string s = "CASE h.TABELA";
    for (const FigureTable &t : costingTables()) s += " WHEN " + literal(t.table) + " THEN " + literal(t.caption);
    return s + " ELSE h.TABELA END";
}

// What the windows call each recorded column and how its values read ("N" a
// number, "D" a date, "T" as written), as a list the history's rows are
// joined with: one lookup a row, not a comparison with every column known.
std::string figureList()
{
    std::string rows;
    std::set<std::string> seen;
    for (const FigureTable &t : costingTables())
        for (const Figure &f : t.figures) {
            const std::string key = t.table + "." + f.column;
            if (!seen.insert(key).second) continue;
            const char *kind = f.kind == FigureKind::Number || f.kind == FigureKind::Code ? "N"
                               : f.kind == FigureKind::Date || f.kind == FigureKind::DateTime ? "D"
                                                                                               : "T";
            rows += std::string(rows.empty() ? "" : ", ") + "(" + literal(key) + ", " + literal(f.caption) + ", '" +
                    kind + "')";
        }
    return "WITH f (CHAVE, LEGENDA, TIPO) AS (VALUES " + rows + ")";
}

// The row as a user names it: through the identity the history kept (a
// line's, a price's product), so that a row that is gone is named too; where
// that takes several values, through the row while it exists.
std::string rowLabel()
{
    std::string label = "CASE h.TABELA";
    for (const FigureTable &t : costingTables()) {
        label += " WHEN " + literal(t.table) + " THEN ";
        if (t.identity.size() == 1) {
            const Figure *f = t.figure(t.identity.front());
            const std::string kept = f && f->kind == FigureKind::Text ? "h.REGISTRO" : "CAST(h.REGISTRO AS NUMERIC)";
            label += t.labelOver([&](const std::string &) { return kept; });
        } else {
            label += "(SELECT " + t.labelOver([](const std::string &c) { return "r." + c; }) + " FROM " + t.table +
                     " r WHERE r." + t.key + " = h.CHAVE)";
        }
    }
    return label + " END";
}

// The history keeps values as the database writes them ("1234.5",
// "2024-03-01"); a user reads them with a decimal comma and dates day first.
std::string readable(const std::string &value)
{
    return "CASE f.TIPO WHEN 'N' THEN REPLACE(" + value + ", '.', ',') WHEN 'D' THEN SUBSTR(" + value +
           ", 9, 2) || '/' || SUBSTR(" + value + ", 6, 2) || '/' || SUBSTR(" + value + ", 1, 4) || SUBSTR(" + value +
           ", 11) ELSE " + value + " END";
}

std::string subjectCondition(const HistorySubject &s)
{
    switch (s.kind) {
    case HistorySubject::Kind::Period: return "h.ID_BASE_CUSTO = :assunto";
    case HistorySubject::Kind::Group: return "h.ID_GRUPO_RATEIO = :assunto";
    case HistorySubject::Kind::Row: break;
    }
    return std::string(s.period ? "h.ID_BASE_CUSTO = :periodo_assunto" : "h.ID_BASE_CUSTO IS NULL") +
           " AND h.TABELA = :tabela_assunto AND h.CHAVE = :assunto";
}

void bindSubject(data::Query &q, const HistorySubject &s)
{
    q.param("assunto").setFloat(s.key);
    if (s.kind != HistorySubject::Kind::Row) return;
    q.param("tabela_assunto").setText(s.table);
    if (s.period) q.param("periodo_assunto").setFloat(*s.period);
}

}  // namespace

void prepareHistory(data::Query &q, const HistorySubject &subject, const HistoryFilter &filter)
{
    q.close();
    data::SqlLines &sql = q.sql();
    sql.clear();
    sql.add(figureList());
    sql.add("SELECT h.ID_OPERACAO, h.DATA_ALTERACAO, h.USUARIO_ERP, h.USUARIO_BANCO, h.ACAO,");
    sql.add("       CASE h.ACAO WHEN 'I' THEN 'Inclusão' WHEN 'A' THEN 'Alteração' WHEN 'E' THEN 'Exclusão'");
    sql.add("                   ELSE 'Resumo' END DESCRICAO_ACAO,");
    sql.add("       h.TABELA, " + tableCaption() + " DESCRICAO_TABELA, h.CHAVE,");
    // What the history kept of the row's identity once the row is gone.
    sql.add("       CASE WHEN h.ACAO = 'R' THEN NULL ELSE COALESCE(" + rowLabel() + ", h.REGISTRO) END REGISTRO,");
    sql.add("       h.COLUNA, COALESCE(f.LEGENDA, h.COLUNA) DESCRICAO_COLUNA,");
    sql.add("       " + readable("h.VALOR_ANTERIOR") + " VALOR_ANTERIOR,");
    sql.add("       " + readable("h.VALOR_NOVO") + " VALOR_NOVO");
    sql.add("  FROM KORVA_CST.V_HISTORICO_ALTERACAO h");
    sql.add("  LEFT JOIN f ON f.CHAVE = h.TABELA || '.' || h.COLUNA");
    sql.add(" WHERE " + subjectCondition(subject));
    if (!filter.user.empty()) sql.add("   AND h.USUARIO_ERP = :usuario");
    if (filter.from) sql.add("   AND h.DATA_ALTERACAO >= :de");
    if (filter.to) sql.add("   AND h.DATA_ALTERACAO < :ate");
    if (!filter.table.empty()) sql.add("   AND h.TABELA = :tabela");
    if (!filter.column.empty()) sql.add("   AND h.COLUNA = :coluna");
    // Operation numbers grow with time (a session's, on SQLite): within one
    // second they keep the newest first and each one's rows together.
    sql.add(" ORDER BY h.DATA_ALTERACAO DESC, h.ID_OPERACAO DESC, h.ID_HISTORICO");
    bindSubject(q, subject);
    if (!filter.user.empty()) q.param("usuario").setText(filter.user);
    if (filter.from) q.param("de").setDateTime(filter.from->date());
    if (filter.to) q.param("ate").setDateTime(data::DateTime{filter.to->date().days + 1});
    if (!filter.table.empty()) q.param("tabela").setText(filter.table);
    if (!filter.column.empty()) q.param("coluna").setText(filter.column);
}

std::vector<HistoryOperation> historyOperations(data::Query &q)
{
    std::vector<HistoryOperation> ops;
    const int id = q.fieldByName("ID_OPERACAO").index();
    const int time = q.fieldByName("DATA_ALTERACAO").index();
    const int user = q.fieldByName("USUARIO_ERP").index();
    const int dbUser = q.fieldByName("USUARIO_BANCO").index();
    const int action = q.fieldByName("ACAO").index();
    const int table = q.fieldByName("DESCRICAO_TABELA").index();
    const int value = q.fieldByName("VALOR_NOVO").index();
    for (int r = 0; r < q.recordCount(); ++r) {
        const std::string op = q.valueAt(r, id).toText();
        if (ops.empty() || ops.back().id != op) {
            HistoryOperation o;
            o.id = op;
            o.time = q.valueAt(r, time).toDateTime();
            o.user = q.valueAt(r, user).toText();
            o.databaseUser = q.valueAt(r, dbUser).toText();
            o.firstRow = r;
            ops.push_back(std::move(o));
        }
        HistoryOperation &o = ops.back();
        ++o.rowCount;
        if (q.valueAt(r, action).toText() == "R") o.summary = q.valueAt(r, value).toText();
        const std::string caption = q.valueAt(r, table).toText();
        if (std::find(o.tables.begin(), o.tables.end(), caption) == o.tables.end()) o.tables.push_back(caption);
    }
    return ops;
}

}  // namespace korva::costing
