#pragma once
// Reading the change history that the ERP database keeps of the costing
// tables: one row per changed column, written by the database itself in the
// transaction that made the change, grouped here by operation (the changes
// one transaction made together).

#include <optional>
#include <string>
#include <vector>

#include "data/query.h"
#include "data/value.h"

namespace korva::costing {

// Whose changes are listed.
struct HistorySubject {
    enum class Kind {
        Period,  // a period and every row that hangs from it
        Group,   // an allocation group, its distribution and the cost objects assigned to it
        Row      // one row of one table
    };
    Kind kind = Kind::Period;
    double key = 0;     // ID_BASE_CUSTO, ID_GRUPO_RATEIO or the row's key
    std::string table;  // the row's table ("KORVA_CST.BASE_CUSTO_LINHA"), for Kind::Row
    // The period of a row of a period's table, through which its changes are found.
    std::optional<double> period;
};

struct HistoryFilter {
    std::string user;                    // the ERP user; empty: anyone
    std::optional<data::DateTime> from;  // first day
    std::optional<data::DateTime> to;    // last day, whole
    std::string table;                   // empty: every table
    std::string column;                  // empty: every column
};

// Sets `q` to list the subject's changes, newest operation first, each
// operation's rows in the order they were made. Its fields: ID_OPERACAO,
// DATA_ALTERACAO, USUARIO_ERP, USUARIO_BANCO, ACAO ("I", "A", "E", "R" for the
// summary of a copy or an import) and DESCRICAO_ACAO, TABELA and
// DESCRICAO_TABELA, CHAVE, REGISTRO (the row as a user names it), COLUNA and
// DESCRICAO_COLUNA, VALOR_ANTERIOR and VALOR_NOVO as a user reads them
// (decimal comma, dates as dd/mm/yyyy). The filter's values are bound.
void prepareHistory(data::Query &q, const HistorySubject &subject, const HistoryFilter &filter = {});

// The changes of one operation: consecutive rows of the open history query.
struct HistoryOperation {
    std::string id;
    data::DateTime time;
    std::string user;          // the ERP user
    std::string databaseUser;
    int firstRow = 0;          // in the query
    int rowCount = 0;
    std::string summary;       // the copy's or the import's description; empty for a save
    std::vector<std::string> tables;  // the tables' captions, in order of appearance
};
std::vector<HistoryOperation> historyOperations(data::Query &q);

}  // namespace korva::costing
