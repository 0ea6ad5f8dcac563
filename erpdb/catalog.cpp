/*
 * Declares the whole database layout as in-memory data and answers questions about it. The add
 * functions describe tables through TableBuilder and append them in creation order. build() then
 * derives sequences from the costing keys, adds a history table for each schema with recorded
 * tables, and defines two views. catalog() runs this once and shares the constant result. The
 * member functions of Table and Catalog below work from those descriptions, so history parents,
 * identities and period details follow from declared keys, indexes and column names rather than
 * from separate lists.
 */
#include "erpdb/catalog.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace korva::erpdb {

namespace {

// Short form of the numeric type, used by the builder's numeric columns and by the column list of
// V_PRODUTO.
constexpr ColumnType N = ColumnType::Number;

// "c = v1 OR c = v2 ...": SQLite builds a temporary index for every IN list,
// once per inserted row, which slows bulk loads severalfold.
std::string oneOf(const std::string &column, std::initializer_list<const char *> values)
{
    // The separator is written before every value but the first: for ATIVO with 0 and 1 the result
    // is "ATIVO = 0 OR ATIVO = 1". Values go in as raw SQL, so text values must bring their own
    // quotes, as in "'R'". The result has no parentheses around it; add them before combining it
    // with AND.
    std::string r;
    for (const char *v : values) r += (r.empty() ? "" : " OR ") + column + " = " + v;
    return r;
}
// Passed as the notNull argument so that a column line reads without a bare true. Columns are
// nullable by default, except those added with flag(), which are required unless false is passed.
constexpr bool REQ = true;

// Collects one table description through chained calls. Names are stored as given, so a column
// named in pk, ref, unique or index must match the spelling of an added column. Call order matters
// in two ways: columns keep the order in which they were added, and foreign keys are numbered by
// position.
class TableBuilder {
public:
    TableBuilder(std::string schema, std::string name)
    {
        t_.schema = std::move(schema);
        t_.name = std::move(name);
    }
    // Number, date, timestamp and blob columns carry size 0; a length is given only for text.
    TableBuilder &num(std::string c, bool notNull = false) { return add(std::move(c), N, 0, notNull); }
    TableBuilder &text(std::string c, int size, bool notNull = false)
    {
        return add(std::move(c), ColumnType::Text, size, notNull);
    }
    TableBuilder &date(std::string c, bool notNull = false) { return add(std::move(c), ColumnType::Date, 0, notNull); }
    TableBuilder &timestamp(std::string c, bool notNull = false)
    {
        return add(std::move(c), ColumnType::Timestamp, 0, notNull);
    }
    TableBuilder &blob(std::string c) { return add(std::move(c), ColumnType::Blob, 0, false); }
    // A numeric column flagged as identity, always NOT NULL. The flag is set on the last column,
    // so it must directly follow the add() call that created it.
    TableBuilder &identity(std::string c)
    {
        add(std::move(c), N, 0, true);
        t_.columns.back().identity = true;
        return *this;
    }
    // A text column with the bytewise mark, used for the dotted CLASSIFICACAO codes. As in
    // identity(), the mark goes to the column just added.
    TableBuilder &treeCode(std::string c, int size, bool notNull = false)
    {
        add(std::move(c), ColumnType::Text, size, notNull);
        t_.columns.back().bytewise = true;
        return *this;
    }
    // 0/1 flag.
    TableBuilder &flag(std::string c, bool notNull = true)
    {
        // The check is added before the column because num() moves the name away; in the other
        // order the check would be built from a moved-from string. For ATIVA in EMPRESA it yields
        // CK_EMPRESA_ATIVA. With notNull false the column also accepts NULL, since a check whose
        // result is unknown passes.
        check("CK_" + t_.name + "_" + c, oneOf(c, {"0", "1"}));
        return num(std::move(c), notNull);
    }
    // Replaces the whole key list. Tables with one numeric key column get extra treatment through
    // singleNumericKey(); composite and text keys do not.
    TableBuilder &pk(std::vector<std::string> cols)
    {
        t_.primaryKey = std::move(cols);
        return *this;
    }
    // The two column lists pair up by position, so they need the same length and order. Without
    // explicit actions, a referenced row cannot be deleted, nor its key changed, while rows still
    // point to it.
    TableBuilder &ref(std::vector<std::string> cols, std::string refSchema, std::string refTable,
                      std::vector<std::string> refCols, RefAction onDelete = RefAction::NoAction,
                      RefAction onUpdate = RefAction::NoAction)
    {
        Reference r;
        // The number is the position within the table, taken before the push: the first reference
        // of CONTA_CONTABIL is FK_CONTA_CONTABIL_1. Inserting a reference in the middle therefore
        // renames those after it. Names are distinct within a table but not across schemas: the
        // GRUPO tables of KORVA_PCP and KORVA_MAT both have FK_GRUPO_1.
        r.name = "FK_" + t_.name + "_" + std::to_string(t_.references.size() + 1);
        r.columns = std::move(cols);
        r.refSchema = std::move(refSchema);
        r.refTable = std::move(refTable);
        r.refColumns = std::move(refCols);
        r.onDelete = onDelete;
        r.onUpdate = onUpdate;
        t_.references.push_back(std::move(r));
        return *this;
    }
    // The expression is raw SQL. A row is refused only when the expression is false, so a nullable
    // column with a list of allowed values may still be NULL.
    TableBuilder &check(std::string name, std::string expr)
    {
        t_.checks.push_back({std::move(name), std::move(expr)});
        return *this;
    }
    // A where condition limits the index, and with it the uniqueness, to the matching rows. Unique
    // indexes do more than guard data here: historyParentIndex() reads them to find what
    // identifies a row within its parent, so adding or reordering them can change what the history
    // records.
    TableBuilder &unique(std::string name, std::vector<std::string> cols, std::string where = {})
    {
        t_.indexes.push_back({std::move(name), std::move(cols), true, std::move(where)});
        return *this;
    }
    TableBuilder &index(std::string name, std::vector<std::string> cols, std::string where = {})
    {
        t_.indexes.push_back({std::move(name), std::move(cols), false, std::move(where)});
        return *this;
    }
    // Marks working tables whose rows belong to one session. periodDetailTables() leaves such
    // tables out.
    TableBuilder &sessionPrivate()
    {
        t_.sessionPrivate = true;
        return *this;
    }
    // Appends, so a table can name several columns; the index that serves sorted lists is declared
    // separately.
    TableBuilder &searchedByPart(std::string column)
    {
        t_.searchedByPart.push_back(std::move(column));
        return *this;
    }
    // Share of a page, in percent, that is filled before the rest is kept free for later updates.
    TableBuilder &fillFactor(int percent)
    {
        t_.fillFactor = percent;
        return *this;
    }
    // Turns on change recording. An empty list means every column, which trackedColumns() resolves
    // when asked, so columns added after this call are included too.
    TableBuilder &history(std::vector<std::string> onlyColumns = {})
    {
        t_.keepsHistory = true;
        t_.historyColumns = std::move(onlyColumns);
        return *this;
    }
    // Moves the description out, so a builder can be built once and must not be used afterwards.
    // Returning by value also lets the chained form work on a temporary builder.
    Table build() { return std::move(t_); }

private:
    // Common end of the column methods. Fields after notNull keep their defaults, which is why
    // identity() and treeCode() set theirs afterwards.
    TableBuilder &add(std::string c, ColumnType type, int size, bool notNull)
    {
        t_.columns.push_back({std::move(c), type, size, notNull});
        return *this;
    }
    Table t_;
};

// Tables of the KORVA schema, plus DUAL, which has no schema. USUARIO points to EMPRESA, which is
// added later by addFiscal(), so position in the list does not promise that a referenced table
// comes first. The rights row in DIREITO_USUARIO follows its user on delete and on rename; without
// the update cascade, a user with restrictions could not be renamed.
void addKorva(std::vector<Table> &ts)
{
    // The check allows the single value 'X' and the key forbids a second one, so the table can
    // hold at most one row.
    ts.push_back(TableBuilder("", "DUAL")
                     .text("DUMMY", 1, REQ)
                     .pk({"DUMMY"})
                     .check("CK_DUAL_UMA_LINHA", "DUMMY = 'X'")
                     .build());

    // Held to one row the same way as DUAL: the key must be 1, and it must be unique. The row may
    // be absent, so readers have to cope with an empty table.
    ts.push_back(TableBuilder("KORVA", "CONFIG_KORVA")
                     .num("ID_CONFIG", REQ)
                     .text("RAZAO_SOCIAL_LICENCIADA", 100)
                     .text("VERSAO_BANCO", 20)
                     .date("DATA_ATUALIZACAO")
                     .pk({"ID_CONFIG"})
                     .check("CK_CONFIG_KORVA_UMA_LINHA", "ID_CONFIG = 1")
                     .build());

    // Rows written by the host for the module (name "*BDE*" + parameter).
    ts.push_back(TableBuilder("KORVA", "korva_session")
                     .text("name", 100, REQ)
                     .text("c_value", 1000)
                     .num("n_value")
                     .sessionPrivate()
                     .build());

    // User names are stored in upper case: 'MARIA' is accepted and 'Maria' refused, so two
    // spellings of one name cannot coexist. CODIGO_EMPRESA may be NULL for a user tied to no
    // company.
    ts.push_back(TableBuilder("KORVA", "USUARIO")
                     .text("USUARIO", 30, REQ)
                     .text("NOME", 100, REQ)
                     .text("EMAIL", 100)
                     .num("CODIGO_EMPRESA")
                     .flag("ATIVO")
                     .pk({"USUARIO"})
                     .ref({"CODIGO_EMPRESA"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .check("CK_USUARIO_MAIUSCULO", "USUARIO = UPPER(USUARIO)")
                     .build());

    // A user without a row here has every right.
    ts.push_back(TableBuilder("KORVA", "DIREITO_USUARIO")
                     .text("USUARIO", 30, REQ)
                     .flag("NO_INSERT")
                     .flag("NO_UPDATE")
                     .flag("NO_DELETE")
                     .pk({"USUARIO"})
                     .ref({"USUARIO"}, "KORVA", "USUARIO", {"USUARIO"}, RefAction::Cascade, RefAction::Cascade)
                     .build());

    // PADRAO is a LIKE pattern matched against the raw message; the lowest ORDEM wins.
    ts.push_back(TableBuilder("KORVA", "MENSAGEM_ERRO")
                     .num("ID_MENSAGEM_ERRO", REQ)
                     .num("ORDEM", REQ)
                     .text("PADRAO", 200, REQ)
                     .text("MENSAGEM", 400, REQ)
                     .text("ORIGEM", 20)
                     .pk({"ID_MENSAGEM_ERRO"})
                     .unique("UX_MENSAGEM_ERRO_ORDEM", {"ORDEM"})
                     .build());
}

// Companies, chart of accounts and posting errors. Here only CONTA_CONTABIL keeps a history, and
// that alone is enough for build() to give KORVA_FIS a history table of its own.
void addFiscal(std::vector<Table> &ts)
{
    // The company code is a shared key: UNIDADE in the costing schema uses the same number as its
    // own primary key.
    ts.push_back(TableBuilder("KORVA_FIS", "EMPRESA")
                     .num("CODIGO_EMPRESA", REQ)
                     .text("RAZAO_SOCIAL", 100, REQ)
                     .text("NOME_FANTASIA", 60)
                     .text("CNPJ", 18)
                     .text("INSCRICAO_ESTADUAL", 20)
                     .text("CIDADE", 60)
                     .text("UF", 2)
                     .flag("USA_PLANO_CONTAS_ESPELHO")
                     .blob("LOGOTIPO")
                     .flag("ATIVA")
                     .pk({"CODIGO_EMPRESA"})
                     .build());

    // A branch is itself a row of EMPRESA, reached through CODIGO_EMPRESA_FILIAL, while
    // CODIGO_EMPRESA names the company it belongs to. The primary key starts with CODIGO_EMPRESA,
    // so finding the owners of a given branch company needs the separate index.
    ts.push_back(TableBuilder("KORVA_FIS", "FILIAL")
                     .num("CODIGO_EMPRESA", REQ)
                     .num("CODIGO_FILIAL", REQ)
                     .num("CODIGO_EMPRESA_FILIAL", REQ)
                     .flag("ATIVO")
                     .flag("COLIGADA")
                     .pk({"CODIGO_EMPRESA", "CODIGO_FILIAL"})
                     .ref({"CODIGO_EMPRESA"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .ref({"CODIGO_EMPRESA_FILIAL"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .index("IX_FILIAL_EMPRESA_FILIAL", {"CODIGO_EMPRESA_FILIAL"})
                     .build());

    ts.push_back(TableBuilder("KORVA_FIS", "PLANO_CONTAS_REFERENCIAL")
                     .num("ID_PLANO_CONTAS_REFERENCIAL", REQ)
                     .text("CODIGO_REFERENCIAL", 30, REQ)
                     .text("DESCRICAO", 200, REQ)
                     .pk({"ID_PLANO_CONTAS_REFERENCIAL"})
                     .build());

    // The tree is in CLASSIFICACAO: "4.1.01.001" is a child of "4.1.01".
    ts.push_back(TableBuilder("KORVA_FIS", "CONTA_CONTABIL")
                     .num("CODIGO_CONTA_CONTABIL", REQ)
                     .num("CODIGO_EMPRESA", REQ)
                     .num("CONTA", REQ)
                     .text("DESCRICAO", 100, REQ)
                     .treeCode("CLASSIFICACAO", 40, REQ)
                     .text("TIPO_CLASSIFICACAO", 1, REQ)
                     .text("NATUREZA_CUSTO", 1)
                     .flag("ATIVA")
                     .num("CODIGO_CONTA_RESULTADO")
                     .num("CODIGO_GRUPO_EMPENHO")
                     .num("CODIGO_CONTA_DESTINO")
                     .num("ID_PLANO_CONTAS_REFERENCIAL")
                     .pk({"CODIGO_CONTA_CONTABIL"})
                     .ref({"CODIGO_EMPRESA"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .ref({"CODIGO_CONTA_RESULTADO"}, "KORVA_FIS", "CONTA_CONTABIL", {"CODIGO_CONTA_CONTABIL"})
                     .ref({"CODIGO_CONTA_DESTINO"}, "KORVA_FIS", "CONTA_CONTABIL", {"CODIGO_CONTA_CONTABIL"})
                     .ref({"ID_PLANO_CONTAS_REFERENCIAL"}, "KORVA_FIS", "PLANO_CONTAS_REFERENCIAL",
                          {"ID_PLANO_CONTAS_REFERENCIAL"})
                     .ref({"CODIGO_GRUPO_EMPENHO"}, "KORVA_GER", "GRUPO_EMPENHO", {"CODIGO_GRUPO_EMPENHO"})
                     .check("CK_CONTA_CONTABIL_TIPO", oneOf("TIPO_CLASSIFICACAO", {"'R'", "'D'", "'C'", "'A'", "'P'"}))
                     .check("CK_CONTA_CONTABIL_NATUREZA", oneOf("NATUREZA_CUSTO", {"'D'", "'I'"}))
                     .unique("UX_CONTA_CONTABIL_CONTA", {"CODIGO_EMPRESA", "CONTA"})
                     .unique("UX_CONTA_CONTABIL_CLASSIFICACAO", {"CODIGO_EMPRESA", "CLASSIFICACAO"})
                     .history({"NATUREZA_CUSTO"})
                     .build());

    ts.push_back(TableBuilder("KORVA_FIS", "REGIAO_UF")
                     .text("CODIGO_REGIAO_UF", 10, REQ)
                     .text("DESCRICAO", 60, REQ)
                     .pk({"CODIGO_REGIAO_UF"})
                     .build());

    // Has no foreign keys, so an error can be logged even when its company or document key is
    // missing or unknown. Its key comes from a sequence that build() adds by hand, because the
    // general rule covers only the costing schema.
    ts.push_back(TableBuilder("KORVA_FIS", "INCONSISTENCIA_CONTABILIZACAO")
                     .num("ID_INCONSISTENCIA", REQ)
                     .num("CODIGO_EMPRESA")
                     .date("DATA")
                     .num("CHAVE")
                     .text("ESPECIE", 30)
                     .text("DOCUMENTO", 30)
                     .text("DESCRICAO_ERRO", 4000)
                     .text("USUARIO", 30)
                     .timestamp("DATA_REGISTRO", REQ)
                     .pk({"ID_INCONSISTENCIA"})
                     .build());
}

// Cost objects and the commitment groups used by the chart of accounts. OBJETO_CUSTO refers to
// GRUPO_RATEIO, which addCosting() adds later.
void addManagement(std::vector<Table> &ts)
{
    ts.push_back(TableBuilder("KORVA_GER", "GRUPO_EMPENHO")
                     .num("CODIGO_GRUPO_EMPENHO", REQ)
                     .text("DESCRICAO", 60, REQ)
                     .pk({"CODIGO_GRUPO_EMPENHO"})
                     .build());

    // The hierarchy is held twice, as a parent key and as a CLASSIFICACAO code that is unique over
    // the whole table, so moving an object has to keep both in step. Only TIPO_CUSTO and
    // ID_GRUPO_RATEIO are recorded. Although the table has ID_GRUPO_RATEIO, no unique index
    // contains it, so historyParent() is empty and the allocation group counts as an ordinary
    // recorded value.
    ts.push_back(TableBuilder("KORVA_GER", "OBJETO_CUSTO")
                     .num("CODIGO_OBJETO_CUSTO", REQ)
                     .num("CODIGO_AREA")
                     .text("DESCRICAO", 100, REQ)
                     .num("NEGOCIO")
                     .num("PROCESSO")
                     .num("SUBPROCESSO")
                     .num("ATIVIDADE")
                     .text("TIPO", 1)
                     .text("CENTRO_CUSTO", 20)
                     .flag("INFORMA_LOCAL", false)
                     .num("SEQUENCIAL_TIPO_OBJETO")
                     .num("CODIGO_OBJETO_CUSTO_PAI")
                     .flag("ATIVO")
                     .treeCode("CLASSIFICACAO", 40, REQ)
                     .flag("VISIVEL_MOVIMENTO_DRE", false)
                     .date("DATA_CRIACAO")
                     .num("ID_ATRIBUTO_UM_OBJETO_CUSTO")
                     .num("ID_ATRIBUTO_DOIS_OBJETO_CUSTO")
                     .num("ID_ATRIBUTO_TRES_OBJETO_CUSTO")
                     .num("ID_CLASSIFICACAO_OBJETO_CUSTO")
                     .timestamp("DATA_ALTERACAO")
                     .text("USUARIO_ALTERACAO", 30)
                     .text("TIPO_CUSTO", 1)
                     .num("ID_GRUPO_RATEIO")
                     .pk({"CODIGO_OBJETO_CUSTO"})
                     .ref({"CODIGO_OBJETO_CUSTO_PAI"}, "KORVA_GER", "OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO"})
                     .ref({"ID_GRUPO_RATEIO"}, "KORVA_CST", "GRUPO_RATEIO", {"ID_GRUPO_RATEIO"})
                     .check("CK_OBJETO_CUSTO_TIPO_CUSTO", oneOf("TIPO_CUSTO", {"'C'", "'D'"}))
                     .check("CK_OBJETO_CUSTO_TIPO", oneOf("TIPO", {"'S'", "'A'"}))
                     .unique("UX_OBJETO_CUSTO_CLASSIFICACAO", {"CLASSIFICACAO"})
                     .index("IX_OBJETO_CUSTO_PAI", {"CODIGO_OBJETO_CUSTO_PAI"})
                     .history({"TIPO_CUSTO", "ID_GRUPO_RATEIO"})
                     .build());
}

// KORVA_PCP and KORVA_MAT both have tables named FAMILIA and GRUPO, with different keys. A table
// name is therefore not enough to find one; lookups need the schema as well. PRODUTO refers to
// both GRUPO tables, through ID_GRUPO for the first and through the family and group pair for the
// second.
void addProduction(std::vector<Table> &ts)
{
    ts.push_back(TableBuilder("KORVA_PCP", "FAMILIA")
                     .num("ID_FAMILIA", REQ)
                     .text("DESCRICAO", 60, REQ)
                     .pk({"ID_FAMILIA"})
                     .build());
    ts.push_back(TableBuilder("KORVA_PCP", "GRUPO")
                     .num("ID_GRUPO", REQ)
                     .num("ID_FAMILIA", REQ)
                     .text("DESCRICAO", 60, REQ)
                     .pk({"ID_GRUPO"})
                     .ref({"ID_FAMILIA"}, "KORVA_PCP", "FAMILIA", {"ID_FAMILIA"})
                     .index("IX_GRUPO_FAMILIA", {"ID_FAMILIA"})
                     .build());
    ts.push_back(TableBuilder("KORVA_PCP", "LINHA_PRODUCAO")
                     .num("ID_LINHA_PRODUCAO", REQ)
                     .text("DESCRICAO", 80, REQ)
                     .num("CODIGO_EMPRESA", REQ)
                     .num("CODIGO_OBJETO_CUSTO")
                     .flag("ATIVA")
                     .pk({"ID_LINHA_PRODUCAO"})
                     .ref({"CODIGO_EMPRESA"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .ref({"CODIGO_OBJETO_CUSTO"}, "KORVA_GER", "OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO"})
                     .index("IX_LINHA_PRODUCAO_EMPRESA", {"CODIGO_EMPRESA"})
                     .index("IX_LINHA_PRODUCAO_OBJETO", {"CODIGO_OBJETO_CUSTO"})
                     .build());

    ts.push_back(TableBuilder("KORVA_MAT", "FAMILIA")
                     .num("CODIGO_FAMILIA", REQ)
                     .text("NOME", 60, REQ)
                     .pk({"CODIGO_FAMILIA"})
                     .build());
    // A group code is unique only within its family.
    ts.push_back(TableBuilder("KORVA_MAT", "GRUPO")
                     .num("CODIGO_FAMILIA", REQ)
                     .num("CODIGO_GRUPO", REQ)
                     .text("NOME", 60, REQ)
                     .pk({"CODIGO_FAMILIA", "CODIGO_GRUPO"})
                     .ref({"CODIGO_FAMILIA"}, "KORVA_MAT", "FAMILIA", {"CODIGO_FAMILIA"})
                     .build());
}

// ICMS groups and order categories come before the products and group items that refer to them.
// PRODUTO is the target for the costing tables, which store SEQUENCIAL_PRODUTO under names such as
// ID_PRODUTO; the visible CODIGO_PRODUTO is unique but is not the key they hold.
void addSales(std::vector<Table> &ts)
{
    ts.push_back(TableBuilder("KORVA_VEN", "GRUPO_ICMS")
                     .num("SEQUENCIAL_GRUPO_ICMS", REQ)
                     .text("DESCRICAO", 80, REQ)
                     .pk({"SEQUENCIAL_GRUPO_ICMS"})
                     .build());
    ts.push_back(TableBuilder("KORVA_VEN", "CATEGORIA_PEDIDO")
                     .num("SEQUENCIAL_CATEGORIA_PEDIDO", REQ)
                     .text("DESCRICAO", 60, REQ)
                     .flag("ATIVA")
                     .pk({"SEQUENCIAL_CATEGORIA_PEDIDO"})
                     .build());
    // ATIVO: "D" available for sale (the products that count), "I" inactive, "S" suspended.
    ts.push_back(TableBuilder("KORVA_VEN", "PRODUTO")
                     .num("SEQUENCIAL_PRODUTO", REQ)
                     .num("CODIGO_PRODUTO", REQ)
                     .text("DESCRICAO", 120, REQ)
                     .num("ID_GRUPO")
                     .num("CODIGO_FAMILIA")
                     .num("CODIGO_GRUPO")
                     .num("SEQUENCIAL_GRUPO_ICMS")
                     .text("UNIDADE_MEDIDA", 3)
                     .num("PESO_LIQUIDO")
                     .text("ATIVO", 1, REQ)
                     .pk({"SEQUENCIAL_PRODUTO"})
                     .ref({"SEQUENCIAL_GRUPO_ICMS"}, "KORVA_VEN", "GRUPO_ICMS", {"SEQUENCIAL_GRUPO_ICMS"})
                     .ref({"ID_GRUPO"}, "KORVA_PCP", "GRUPO", {"ID_GRUPO"})
                     .ref({"CODIGO_FAMILIA", "CODIGO_GRUPO"}, "KORVA_MAT", "GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO"})
                     .check("CK_PRODUTO_ATIVO", oneOf("ATIVO", {"'D'", "'I'", "'S'"}))
                     .unique("UX_PRODUTO_CODIGO", {"CODIGO_PRODUTO"})
                     .index("IX_PRODUTO_FAMILIA_GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO"})
                     // The lookups list code and description by description: with
                     // the code in it, a sorted list or search reads the index alone.
                     .index("IX_PRODUTO_DESCRICAO", {"DESCRICAO", "CODIGO_PRODUTO"})
                     .searchedByPart("DESCRICAO")
                     .index("IX_PRODUTO_GRUPO_ICMS", {"SEQUENCIAL_GRUPO_ICMS"})
                     .index("IX_PRODUTO_GRUPO", {"ID_GRUPO"})
                     .build());
    // DESTINO holds a region code as the ICMS dialog compares them, trimmed and
    // upper case; some region rows keep older spellings, so it is no foreign key.
    ts.push_back(TableBuilder("KORVA_VEN", "ITEM_GRUPO_ICMS")
                     .num("SEQUENCIAL_ITEM_GRUPO_ICMS", REQ)
                     .num("SEQUENCIAL_GRUPO_ICMS", REQ)
                     .text("DESTINO", 10, REQ)
                     .num("SEQUENCIAL_CATEGORIA_PEDIDO", REQ)
                     .num("ALIQUOTA", REQ)
                     .pk({"SEQUENCIAL_ITEM_GRUPO_ICMS"})
                     .ref({"SEQUENCIAL_GRUPO_ICMS"}, "KORVA_VEN", "GRUPO_ICMS", {"SEQUENCIAL_GRUPO_ICMS"})
                     .ref({"SEQUENCIAL_CATEGORIA_PEDIDO"}, "KORVA_VEN", "CATEGORIA_PEDIDO",
                          {"SEQUENCIAL_CATEGORIA_PEDIDO"})
                     .unique("UX_ITEM_GRUPO_ICMS", {"SEQUENCIAL_GRUPO_ICMS", "DESTINO", "SEQUENCIAL_CATEGORIA_PEDIDO"})
                     .index("IX_ITEM_GRUPO_ICMS_DESTINO", {"DESTINO", "SEQUENCIAL_CATEGORIA_PEDIDO"})
                     .build());
}

// The costing schema. The order of the pushes is part of the contract: periodDetailTables()
// returns tables in this order, so BASE_CUSTO_MERCADO must stay ahead of PRODUTO_MERCADO and
// BASE_CUSTO_GRUPO. A table added here with a single numeric key of its own gets a sequence from
// build() without further work.
void addCosting(std::vector<Table> &ts)
{
    const std::string C = "KORVA_CST";
    // Cascades run from an owner to its details: unit to parameters, period to its rows,
    // allocation group to its distribution. References to products, markets, lines and units of a
    // period keep the default, so such a row cannot be deleted while costing data uses it.
    const auto cascade = RefAction::Cascade;

    // A unit is a company: its key is also the foreign key to EMPRESA, so no sequence is made for
    // it and the company must exist first. The check keeps CODIGO_UNIDADE equal to the key, which
    // means both must be written together.
    ts.push_back(TableBuilder(C, "UNIDADE")
                     .num("ID_UNIDADE", REQ)
                     .num("CODIGO_UNIDADE", REQ)
                     .text("DESCRICAO", 100, REQ)
                     .text("TNSNAMES", 60)
                     .text("DBLINK", 60)
                     .flag("U_ABATE_SUINO")
                     .flag("U_ABATE_BOVINO")
                     .flag("U_INDUSTRIALIZADO")
                     .flag("U_REVENDA")
                     .pk({"ID_UNIDADE"})
                     .ref({"ID_UNIDADE"}, "KORVA_FIS", "EMPRESA", {"CODIGO_EMPRESA"})
                     .check("CK_UNIDADE_CODIGO", "CODIGO_UNIDADE = ID_UNIDADE")
                     .unique("UX_UNIDADE_CODIGO", {"CODIGO_UNIDADE"})
                     .build());

    // One row per unit at most, since the unit is the key, and it goes away with the unit. The key
    // is borrowed from UNIDADE, so no sequence is made.
    ts.push_back(TableBuilder(C, "PARAMETROS")
                     .num("ID_UNIDADE", REQ)
                     .num("ID_PRODUTO_SEBO")
                     .num("ID_PRODUTO_OSSO")
                     .num("APROVEITAMENTO")
                     .num("APROVEITAMENTO_RATEIO")
                     .text("PRECO_MEDIO_METODO", 2)
                     .date("DATA_INICIO_SISTEMA")
                     .flag("ANALISE_CONDENACOES", false)
                     .pk({"ID_UNIDADE"})
                     .ref({"ID_UNIDADE"}, C, "UNIDADE", {"ID_UNIDADE"}, cascade)
                     .ref({"ID_PRODUTO_SEBO"}, "KORVA_VEN", "PRODUTO", {"SEQUENCIAL_PRODUTO"})
                     .ref({"ID_PRODUTO_OSSO"}, "KORVA_VEN", "PRODUTO", {"SEQUENCIAL_PRODUTO"})
                     .build());

    ts.push_back(TableBuilder(C, "MERCADO")
                     .num("ID_MERCADO", REQ)
                     .text("DESCRICAO", 60, REQ)
                     .text("TIPO_MERCADO", 1, REQ)
                     .flag("ATIVO")
                     .pk({"ID_MERCADO"})
                     .check("CK_MERCADO_TIPO", oneOf("TIPO_MERCADO", {"'I'", "'E'"}))
                     .build());

    // Marks a production line as one that takes part in costing. The key is the line's own
    // ID_LINHA_PRODUCAO, so a row is added by choosing an existing line, not by drawing a new
    // number.
    ts.push_back(TableBuilder(C, "LINHA_INDUSTRIAL")
                     .num("ID_LINHA", REQ)
                     .date("DATA_INCLUSAO")
                     .pk({"ID_LINHA"})
                     .ref({"ID_LINHA"}, "KORVA_PCP", "LINHA_PRODUCAO", {"ID_LINHA_PRODUCAO"})
                     .build());

    // Built through a named variable instead of one chain because some of its columns are added in
    // loops. The table is the root of the period data: the rows of a period hang from
    // ID_BASE_CUSTO.
    TableBuilder period(C, "BASE_CUSTO");
    period.num("ID_BASE_CUSTO", REQ)
        .num("ID_UNIDADE", REQ)
        .num("ID_UNIDADE_ABATE")
        .text("PERIODO", 7)
        .date("DATA_INICIAL", REQ)
        .date("DATA_FINAL")
        .num("DIAS_PRODUCAO")
        .num("DIAS_PRODUCAO_ABATE")
        .num("DIAS_PRODUCAO_REVENDA");
    // Adds a labour and overhead pair per process, side by side: MOD_ABATE, CIF_ABATE, MOD_MIUDOS,
    // CIF_MIUDOS and so on. A new name in the list creates both columns.
    for (const char *process : {"ABATE", "MIUDOS", "DESOSSA", "TENDAL", "SUBPRODUTO", "INDUSTRIALIZADO", "REVENDA"})
        period.num(std::string("MOD_") + process).num(std::string("CIF_") + process);
    // Plain nullable numbers; their order in the list becomes their order in the table.
    for (const char *c : {"ADMINISTRATIVO", "FRETE", "FRETE_EXPORTACAO", "FRETE_COMPRA", "DESPESA_EXPORTACAO",
                          "PROCESSO_EXPORTACAO", "SEGURO_CARGA", "COMISSAO_COMPRA", "MARGEM_SEGURANCA",
                          "APROVEITAMENTO_ABATE", "APROVEITAMENTO_DESOSSA", "RASTREABILIDADE",
                          "PRECO_MEDIO_INICIAL", "PRECO_MEDIO_FINAL", "CRITERIO_MP", "CRITERIO_MOD", "CRITERIO_CIF"})
        period.num(c);
    // DATA_FINAL is NULL while a period is open, and the date check lets that through.
    // UX_BASE_CUSTO_INICIO stops two periods of a unit from starting on the same day. The partial
    // index counts open rows only: a unit may have many closed periods, but a second row with
    // DATA_FINAL NULL is refused, so the current period must be closed before the next is opened.
    period.text("CRITERIO_DATA_OP", 1)
        .num("CRITERIO_RATEIO")
        .num("CRITERIO_RECEITA")
        .num("CRITERIO_MIUDOS")
        .num("CRITERIO_APURACAO_ABATE")
        .flag("VALIDACAO_ACERTO_PENDENTE", false)
        .text("MODO_CUSTO_INDIRETO", 2)
        .flag("EXIBE_RENDIMENTO_ABATE", false)
        .flag("CUSTO_EMBALAGEM", false)
        .text("TIPO_FECHAMENTO", 1)
        .timestamp("DATA_APURACAO")
        .text("USUARIO_APURACAO", 30)
        .pk({"ID_BASE_CUSTO"})
        .ref({"ID_UNIDADE"}, C, "UNIDADE", {"ID_UNIDADE"})
        .ref({"ID_UNIDADE_ABATE"}, C, "UNIDADE", {"ID_UNIDADE"})
        .check("CK_BASE_CUSTO_VIGENCIA", "DATA_FINAL IS NULL OR DATA_FINAL >= DATA_INICIAL")
        .unique("UX_BASE_CUSTO_INICIO", {"ID_UNIDADE", "DATA_INICIAL"})
        // A unit has at most one open period.
        .unique("UX_BASE_CUSTO_ABERTO", {"ID_UNIDADE"}, "DATA_FINAL IS NULL");
    // Without a list, every column is recorded. The table holds ID_BASE_CUSTO as its own key, so
    // it has no history parent, and on insert and delete only that key is left out.
    period.history();
    ts.push_back(period.build());

    // A line appears once per period. From its unique index the history takes ID_BASE_CUSTO as
    // parent and ID_LINHA as identity. The extra index on ID_LINHA serves lookups by line, which
    // the unique index cannot, as it starts with the period.
    ts.push_back(TableBuilder(C, "BASE_CUSTO_LINHA")
                     .num("ID_BASE_CUSTO_LINHA", REQ)
                     .num("ID_BASE_CUSTO", REQ)
                     .num("ID_LINHA", REQ)
                     .num("MOD_LINHA")
                     .num("CIF_LINHA")
                     .num("DIAS_PRODUCAO_LINHA")
                     .num("ADMINISTRATIVO")
                     .pk({"ID_BASE_CUSTO_LINHA"})
                     .ref({"ID_BASE_CUSTO"}, C, "BASE_CUSTO", {"ID_BASE_CUSTO"}, cascade)
                     .ref({"ID_LINHA"}, C, "LINHA_INDUSTRIAL", {"ID_LINHA"})
                     .unique("UX_BASE_CUSTO_LINHA", {"ID_BASE_CUSTO", "ID_LINHA"})
                     .index("IX_BASE_CUSTO_LINHA_LINHA", {"ID_LINHA"})
                     .history()
                     .build());

    // The unique pair of period and market is also the target of the composite foreign keys in
    // PRODUTO_MERCADO and BASE_CUSTO_GRUPO. A foreign key needs unique target columns, so this
    // index cannot be dropped or changed without changing those two tables.
    ts.push_back(TableBuilder(C, "BASE_CUSTO_MERCADO")
                     .num("ID_BASE_CUSTO_MERCADO", REQ)
                     .num("ID_BASE_CUSTO", REQ)
                     .num("ID_MERCADO", REQ)
                     .num("ICMS")
                     .num("PIS_COFINS")
                     .num("OUTROS_TRIBUTOS")
                     .num("FRETE")
                     .num("SEGURO_CARGA")
                     .num("DESPESA_EXPORTACAO")
                     .num("PROCESSO_EXPORTACAO")
                     .num("COMISSAO")
                     .pk({"ID_BASE_CUSTO_MERCADO"})
                     .ref({"ID_BASE_CUSTO"}, C, "BASE_CUSTO", {"ID_BASE_CUSTO"}, cascade)
                     .ref({"ID_MERCADO"}, C, "MERCADO", {"ID_MERCADO"})
                     .unique("UX_BASE_CUSTO_MERCADO", {"ID_BASE_CUSTO", "ID_MERCADO"})
                     .index("IX_BASE_CUSTO_MERCADO_MERCADO", {"ID_MERCADO"})
                     .history()
                     .build());

    // Exceptions belong to a market row of the period: removing the row removes
    // them, changing its market carries them along.
    TableBuilder product(C, "PRODUTO_MERCADO");
    // The surrogate key identifies the exception row, while period, market and product together
    // say what it applies to and are all required.
    product.num("ID_PRODUTO_MERCADO", REQ)
        .num("ID_BASE_CUSTO", REQ)
        .num("ID_MERCADO", REQ)
        .num("ID_PRODUTO", REQ);
    for (const char *c : {"ICMS_DEB", "ICMS_CRE", "COMISSAO", "PIS_COFINS"}) product.num(c);
    // Both flags may be NULL, which leaves a row able to say nothing about them, as distinct from
    // 0 or 1.
    product.flag("INCLUIR_FRETE", false).flag("INCLUIR_ADMINISTRACAO", false);
    for (const char *c : {"ID_FICHA_TECNICA", "RENDIMENTO_PADRAO", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO",
                          "PROCESSO_EXPORTACAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RECEITA", "CRITERIO_RATEIO"})
        product.num(c);
    // There is no direct reference to BASE_CUSTO. Deleting a period removes its market rows, and
    // that in turn removes these rows. A product can have one exception per market and period, so
    // carrying rows to another market relies on the target pair being free, which the unique index
    // of BASE_CUSTO_MERCADO ensures.
    product.pk({"ID_PRODUTO_MERCADO"})
        .ref({"ID_BASE_CUSTO", "ID_MERCADO"}, C, "BASE_CUSTO_MERCADO", {"ID_BASE_CUSTO", "ID_MERCADO"}, cascade,
             cascade)
        .ref({"ID_PRODUTO"}, "KORVA_VEN", "PRODUTO", {"SEQUENCIAL_PRODUTO"})
        .unique("UX_PRODUTO_MERCADO", {"ID_BASE_CUSTO", "ID_MERCADO", "ID_PRODUTO"});
    product.history();
    ts.push_back(product.build());

    // Same construction as PRODUTO_MERCADO, for a product family or group instead of one product.
    TableBuilder group(C, "BASE_CUSTO_GRUPO");
    // CODIGO_GRUPO is the one nullable column among those that say what the row applies to, so a
    // row can name a family without a group.
    group.num("ID_BASE_CUSTO_GRUPO", REQ)
        .num("ID_BASE_CUSTO", REQ)
        .num("ID_MERCADO", REQ)
        .num("CODIGO_FAMILIA", REQ)
        .num("CODIGO_GRUPO");
    for (const char *c : {"ICMS_DEB", "ICMS_CRE", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO",
                          "PROCESSO_EXPORTACAO", "COMISSAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RATEIO",
                          "CRITERIO_RECEITA"})
        group.num(c);
    // Follows its market row on delete and update like the product exceptions. The group reference
    // uses family and group together because a group code means nothing without its family.
    group.pk({"ID_BASE_CUSTO_GRUPO"})
        .ref({"ID_BASE_CUSTO", "ID_MERCADO"}, C, "BASE_CUSTO_MERCADO", {"ID_BASE_CUSTO", "ID_MERCADO"}, cascade,
             cascade)
        .ref({"CODIGO_FAMILIA", "CODIGO_GRUPO"}, "KORVA_MAT", "GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO"})
        .unique("UX_BASE_CUSTO_GRUPO", {"ID_BASE_CUSTO", "ID_MERCADO", "CODIGO_FAMILIA", "CODIGO_GRUPO"});
    group.history();
    ts.push_back(group.build());

    // One row per state and period. The check refuses 'sp' and accepts 'SP'; without it the unique
    // index could take the two spellings as different states.
    ts.push_back(TableBuilder(C, "BASE_CUSTO_UF")
                     .num("ID_BASE_CUSTO_UF", REQ)
                     .num("ID_BASE_CUSTO", REQ)
                     .text("UF", 2, REQ)
                     .num("APROVEITAMENTO_CREDITO")
                     .pk({"ID_BASE_CUSTO_UF"})
                     .ref({"ID_BASE_CUSTO"}, C, "BASE_CUSTO", {"ID_BASE_CUSTO"}, cascade)
                     .check("CK_BASE_CUSTO_UF_MAIUSCULA", "UF = UPPER(UF)")
                     .unique("UX_BASE_CUSTO_UF", {"ID_BASE_CUSTO", "UF"})
                     .history()
                     .build());

    // One reference price per product and period. ID_BASE_CUSTO is the history parent and
    // ID_PRODUTO the identity, so PRECO_UNITARIO is the one value recorded on insert and delete.
    ts.push_back(TableBuilder(C, "BASE_CUSTO_REFERENCIA")
                     .num("ID_BASE_CUSTO_REFERENCIA", REQ)
                     .num("ID_BASE_CUSTO", REQ)
                     .num("ID_PRODUTO", REQ)
                     .num("PRECO_UNITARIO")
                     .pk({"ID_BASE_CUSTO_REFERENCIA"})
                     .ref({"ID_BASE_CUSTO"}, C, "BASE_CUSTO", {"ID_BASE_CUSTO"}, cascade)
                     .ref({"ID_PRODUTO"}, "KORVA_VEN", "PRODUTO", {"SEQUENCIAL_PRODUTO"})
                     .unique("UX_BASE_CUSTO_REFERENCIA", {"ID_BASE_CUSTO", "ID_PRODUTO"})
                     // every page keeps room for each of its prices to be updated once in place
                     .fillFactor(50)
                     .history()
                     .build());

    // Working copy of product and price pairs for one session. It has no key, no required columns
    // and no references, so incomplete or repeated rows can be loaded; the rules of
    // BASE_CUSTO_REFERENCIA apply only when rows reach that table. Having no key also means no
    // sequence.
    ts.push_back(TableBuilder(C, "BASE_CUSTO_REFERENCIA_TMP")
                     .num("ID_PRODUTO")
                     .num("PRECO_UNITARIO")
                     .sessionPrivate()
                     .build());

    // Root of the allocation data, as BASE_CUSTO is for periods: ID_GRUPO_RATEIO is its own key
    // here and the history parent in GRUPO_RATEIO_DISTRIBUICAO. Cost objects point to it without a
    // cascade, so a group in use by one cannot be deleted.
    ts.push_back(TableBuilder(C, "GRUPO_RATEIO")
                     .num("ID_GRUPO_RATEIO", REQ)
                     .text("DESCRICAO", 100)
                     .num("CODIGO_CONTA_CONTABIL", REQ)
                     .text("METODO_RATEIO", 2, REQ)
                     .text("UNIDADE_MEDIDA", 1, REQ)
                     .num("ORDEM_CALCULO", REQ)
                     .text("SITUACAO", 1, REQ)
                     .text("USUARIO_FECHAMENTO", 30)
                     .num("PERCENTUAL_DISTRIBUIR", REQ)
                     .pk({"ID_GRUPO_RATEIO"})
                     .ref({"CODIGO_CONTA_CONTABIL"}, "KORVA_FIS", "CONTA_CONTABIL", {"CODIGO_CONTA_CONTABIL"})
                     .check("CK_GRUPO_RATEIO_METODO", oneOf("METODO_RATEIO", {"'DF'", "'DM'"}))
                     .check("CK_GRUPO_RATEIO_UNIDADE", oneOf("UNIDADE_MEDIDA", {"'P'", "'V'"}))
                     .check("CK_GRUPO_RATEIO_SITUACAO", oneOf("SITUACAO", {"'P'", "'F'"}))
                     .history()
                     .build());

    // The unique index gives ID_GRUPO_RATEIO as history parent and leaves ID_UNIDADE and
    // CODIGO_OBJETO_CUSTO as identity. Without the key as well, VALOR_DISTRIBUICAO is all that
    // remains to record on insert and delete.
    ts.push_back(TableBuilder(C, "GRUPO_RATEIO_DISTRIBUICAO")
                     .num("ID_GRUPO_RATEIO_DISTRIBUICAO", REQ)
                     .num("ID_GRUPO_RATEIO", REQ)
                     .num("ID_UNIDADE", REQ)
                     .num("CODIGO_OBJETO_CUSTO", REQ)
                     .num("VALOR_DISTRIBUICAO")
                     .pk({"ID_GRUPO_RATEIO_DISTRIBUICAO"})
                     .ref({"ID_GRUPO_RATEIO"}, C, "GRUPO_RATEIO", {"ID_GRUPO_RATEIO"}, cascade)
                     .ref({"ID_UNIDADE"}, C, "UNIDADE", {"ID_UNIDADE"})
                     .ref({"CODIGO_OBJETO_CUSTO"}, "KORVA_GER", "OBJETO_CUSTO", {"CODIGO_OBJETO_CUSTO"})
                     .unique("UX_GRUPO_RATEIO_DISTRIBUICAO", {"ID_GRUPO_RATEIO", "ID_UNIDADE", "CODIGO_OBJETO_CUSTO"})
                     .index("IX_GRUPO_RATEIO_DISTRIBUICAO_UNIDADE", {"ID_UNIDADE"})
                     .history()
                     .build());

    // Costing runs: SITUACAO "G" generated (still open), "F" closed.
    ts.push_back(TableBuilder(C, "CUSTEIO")
                     .num("ID_CUSTEIO", REQ)
                     .num("ID_UNIDADE", REQ)
                     .date("DATA_INICIAL", REQ)
                     .date("DATA_FINAL", REQ)
                     .text("SITUACAO", 1, REQ)
                     .timestamp("DATA_GERACAO", REQ)
                     .text("USUARIO_GERACAO", 30)
                     .timestamp("DATA_FECHAMENTO")
                     .text("USUARIO_FECHAMENTO", 30)
                     .pk({"ID_CUSTEIO"})
                     .ref({"ID_UNIDADE"}, C, "UNIDADE", {"ID_UNIDADE"})
                     .check("CK_CUSTEIO_SITUACAO", oneOf("SITUACAO", {"'G'", "'F'"}))
                     .check("CK_CUSTEIO_DATAS", "DATA_FINAL >= DATA_INICIAL")
                     .check("CK_CUSTEIO_FECHAMENTO", "SITUACAO = 'G' OR DATA_FECHAMENTO IS NOT NULL")
                     .index("IX_CUSTEIO_UNIDADE_DATA", {"ID_UNIDADE", "DATA_INICIAL"})
                     .build());
}

// Written by the history triggers and the copy and import routines only.
// ACAO: "I" inclusion, "A" change, "E" exclusion, one row per column; "R" the
// summary of a copy or an import.
Table historyTable(const std::string &schema)
{
    // The same table name is used in each schema, so the constraint and index names built from it
    // repeat as well and are told apart by schema only.
    const std::string t = kHistoryTable;
    TableBuilder h(schema, t);
    // The key is an identity column, so inserting rows needs no sequence. ID_BASE_CUSTO and
    // ID_GRUPO_RATEIO carry the names that historyParentIndex() looks for. The index conditions
    // split the rows: those with a period are found by period, the others by table and key, so a
    // search by TABELA and CHAVE must also state that ID_BASE_CUSTO is NULL to use the last index.
    h.identity("ID_HISTORICO")
        .text("ID_OPERACAO", 48, REQ)  // one per transaction
        .timestamp("DATA_ALTERACAO", REQ)
        .text("USUARIO_BANCO", 64)
        .text("USUARIO_ERP", 30)
        .text("TABELA", 61, REQ)
        .text("ACAO", 1, REQ)
        .num("CHAVE")
        .text("REGISTRO", 200)
        .num("ID_BASE_CUSTO")
        .num("ID_UNIDADE")
        .num("ID_GRUPO_RATEIO")
        .text("COLUNA", 30)
        .text("VALOR_ANTERIOR", 4000)
        .text("VALOR_NOVO", 4000)
        .pk({"ID_HISTORICO"})
        .check("CK_" + t + "_ACAO", oneOf("ACAO", {"'I'", "'A'", "'E'", "'R'"}))
        // A row of a period is found through its period: every index a
        // period's row does not need is one page less that each change of a
        // period writes (on SQLite, once more for every statement inside an
        // open savepoint).
        .index("IX_" + t + "_PERIODO", {"ID_BASE_CUSTO"}, "ID_BASE_CUSTO IS NOT NULL")
        .index("IX_" + t + "_GRUPO", {"ID_GRUPO_RATEIO"}, "ID_GRUPO_RATEIO IS NOT NULL")
        .index("IX_" + t + "_REGISTRO", {"TABELA", "CHAVE"}, "ID_BASE_CUSTO IS NULL");
    // The builder has no method for this mark, so it is set on the finished table.
    // periodDetailTables() depends on it: the table has an ID_BASE_CUSTO column and would
    // otherwise be listed as a detail of the period.
    Table built = h.build();
    built.isHistory = true;
    return built;
}

// Assembles the catalog in steps that build on each other: first the declared tables, then the
// sequences derived from their keys, then the history tables derived from their history marks, and
// last the views. A table added after a step is not seen by it.
Catalog build()
{
    Catalog c;
    c.schemas = {"KORVA", "KORVA_CST", "KORVA_FIS", "KORVA_GER", "KORVA_VEN", "KORVA_PCP", "KORVA_MAT"};
    addKorva(c.tables);
    addFiscal(c.tables);
    addManagement(c.tables);
    addProduction(c.tables);
    addSales(c.tables);
    addCosting(c.tables);

    // Keys of their own in the costing schema come from SQ_<table>; a key that is
    // another table's key (UNIDADE, PARAMETROS, LINHA_INDUSTRIAL) has none.
    for (const Table &t : c.tables) {
        // Tables of other schemas get no sequence from this loop, whatever their key.
        if (t.schema != "KORVA_CST" || t.isHistory) continue;
        // Empty for a table without a key, with a composite key or with a text key; none of these
        // can be fed from a sequence.
        const std::string key = t.singleNumericKey();
        if (key.empty()) continue;
        bool borrowed = false;
        // A key is borrowed when a foreign key consists of exactly that column. UNIDADE refers to
        // EMPRESA by ID_UNIDADE alone, so it is skipped; BASE_CUSTO refers to others by ID_UNIDADE
        // and ID_UNIDADE_ABATE but has the key ID_BASE_CUSTO, so it gets SQ_BASE_CUSTO.
        for (const Reference &r : t.references)
            if (r.columns == std::vector<std::string>{key}) borrowed = true;
        if (!borrowed) c.sequences.push_back({t.schema, "SQ_" + t.name, t.name});
    }
    // The posting error table lies outside the costing schema but still needs generated keys, so
    // its sequence is listed explicitly.
    c.sequences.push_back({"KORVA_FIS", "SQ_INCONSISTENCIA_CONTABILIZACAO", "INCONSISTENCIA_CONTABILIZACAO"});

    // A trigger stored in one SQLite file can only write that file: each
    // schema with recorded tables keeps its own history, and one view shows
    // them all.
    std::vector<std::string> historySchemas;
    // Schemas are gathered in a pass of their own because the next loop appends to c.tables, which
    // would invalidate iterators over it. With the present tables the list is KORVA_FIS,
    // KORVA_GER, KORVA_CST, in order of first appearance.
    for (const Table &t : c.tables)
        if (t.keepsHistory && std::find(historySchemas.begin(), historySchemas.end(), t.schema) == historySchemas.end())
            historySchemas.push_back(t.schema);
    View history;
    history.schema = "KORVA_CST";
    history.name = kHistoryView;
    history.crossSchema = true;
    std::vector<std::string> parts;
    // Adds one history table and one SELECT per schema, so the view always covers exactly the
    // tables created here.
    for (const std::string &schema : historySchemas) {
        c.tables.push_back(historyTable(schema));
        // The view takes its columns from the first history table; the others come from the same
        // function and match. The identity mark is cleared because a view column generates no
        // values.
        if (history.columns.empty()) {
            history.columns = c.tables.back().columns;
            for (Column &col : history.columns) col.identity = false;
        }
        // Columns are named one by one, since UNION ALL matches them by position and not by name.
        std::vector<std::string> names;
        for (const Column &col : history.columns) names.push_back(col.name);
        parts.push_back("SELECT " + join(names) + " FROM " + schema + "." + kHistoryTable);
    }
    // UNION ALL keeps every row and skips the duplicate search of a plain UNION. ID_HISTORICO is
    // numbered separately in each table, so the same value can appear once per schema in the view.
    history.select = join(parts, " UNION ALL ");

    View v;
    v.schema = "KORVA_VEN";
    v.name = "V_PRODUTO";
    v.crossSchema = true;
    // Must list the same columns in the same order as the SELECT below. Types and sizes repeat
    // those of the source tables, for example 120 for PRODUTO.DESCRICAO and 60 for the family and
    // group names, and have to be changed along with them.
    v.columns = {{"SEQUENCIAL_PRODUTO", N},
                 {"CODIGO_PRODUTO", N},
                 {"DESCRICAO", ColumnType::Text, 120},
                 {"CODIGO_FAMILIA", N},
                 {"FAMILIA", ColumnType::Text, 60},
                 {"CODIGO_GRUPO", N},
                 {"GRUPO", ColumnType::Text, 60},
                 {"SEQUENCIAL_GRUPO_ICMS", N},
                 {"ATIVO", ColumnType::Text, 1},
                 {"ID_GRUPO", N},
                 {"UNIDADE_MEDIDA", ColumnType::Text, 3}};
    // The left joins keep products without a family or group, with NULL in the name columns. The
    // group is joined on family and group together; joined on the group code alone, a product
    // would appear once for each family that uses the same code.
    v.select =
        "SELECT p.SEQUENCIAL_PRODUTO, p.CODIGO_PRODUTO, p.DESCRICAO, p.CODIGO_FAMILIA, f.NOME AS FAMILIA, "
        "p.CODIGO_GRUPO, g.NOME AS GRUPO, p.SEQUENCIAL_GRUPO_ICMS, p.ATIVO, p.ID_GRUPO, p.UNIDADE_MEDIDA "
        "FROM KORVA_VEN.PRODUTO p "
        "LEFT JOIN KORVA_MAT.FAMILIA f ON f.CODIGO_FAMILIA = p.CODIGO_FAMILIA "
        "LEFT JOIN KORVA_MAT.GRUPO g ON g.CODIGO_FAMILIA = p.CODIGO_FAMILIA AND g.CODIGO_GRUPO = p.CODIGO_GRUPO";
    c.views.push_back(std::move(v));
    c.views.push_back(std::move(history));
    return c;
}

}  // namespace

// Linear search with exact, case-sensitive comparison. The pointer refers into this table's column
// list and is nullptr when the name is unknown, so it also serves as a test for whether a column
// exists.
const Column *Table::column(const std::string &n) const
{
    for (const Column &c : columns)
        if (c.name == n) return &c;
    return nullptr;
}

// Name of the primary key when it is one numeric column, otherwise an empty string. ID_MERCADO is
// returned for MERCADO; USUARIO has a text key and the GRUPO of KORVA_MAT a pair, so both give an
// empty result.
std::string Table::singleNumericKey() const
{
    if (primaryKey.size() != 1) return {};
    const Column *c = column(primaryKey.front());
    return c && c->type == ColumnType::Number ? c->name : std::string();
}

// Finds the unique index that ties a detail row to its period or allocation group. The output
// pointer may be null, and the target is left untouched when nothing is found.
const Index *Table::historyParentIndex(std::string *parent) const
{
    // The period is tried first and wins if a table has usable indexes for both. A table whose own
    // key is the candidate is the parent itself and is passed over, as BASE_CUSTO is for
    // ID_BASE_CUSTO.
    for (const char *p : {"ID_BASE_CUSTO", "ID_GRUPO_RATEIO"}) {
        if (!column(p) || singleNumericKey() == p) continue;
        for (const Index &i : indexes) {
            // Having the column is not enough: it must be part of a unique index, or the remaining
            // index columns would not identify a row within the parent. The first such index in
            // declaration order is used.
            if (!i.unique || std::find(i.columns.begin(), i.columns.end(), p) == i.columns.end()) continue;
            if (parent) *parent = p;
            return &i;
        }
    }
    return nullptr;
}

// Name of the parent column, or an empty string for a table without one, such as BASE_CUSTO or
// CONTA_CONTABIL.
std::string Table::historyParent() const
{
    std::string parent;
    historyParentIndex(&parent);
    return parent;
}

// The unique index minus the parent column, in index order: for PRODUTO_MERCADO the index holds
// ID_BASE_CUSTO, ID_MERCADO and ID_PRODUTO, and the result is ID_MERCADO and ID_PRODUTO. Empty
// when there is no parent index.
std::vector<std::string> Table::historyIdentity() const
{
    std::string parent;
    const Index *i = historyParentIndex(&parent);
    std::vector<std::string> identity;
    if (i)
        for (const std::string &c : i->columns)
            if (c != parent) identity.push_back(c);
    return identity;
}

// The explicit list given to history(), or all columns if that list is empty. It does not look at
// keepsHistory, so for a table that is not recorded it still returns every column.
std::vector<std::string> Table::trackedColumns() const
{
    if (!historyColumns.empty()) return historyColumns;
    std::vector<std::string> all;
    for (const Column &c : columns) all.push_back(c.name);
    return all;
}

// Tracked columns without those that only say which row it is: identity, primary key and parent.
// For BASE_CUSTO_LINHA this drops ID_LINHA, ID_BASE_CUSTO_LINHA and ID_BASE_CUSTO, leaving
// MOD_LINHA, CIF_LINHA, DIAS_PRODUCAO_LINHA and ADMINISTRATIVO. The order of trackedColumns() is
// kept.
std::vector<std::string> Table::recordedOnInsertAndDelete() const
{
    std::vector<std::string> skipped = historyIdentity();
    skipped.insert(skipped.end(), primaryKey.begin(), primaryKey.end());
    // For a table without a parent this adds an empty name, which matches no column and so removes
    // nothing.
    skipped.push_back(historyParent());
    std::vector<std::string> recorded;
    for (const std::string &c : trackedColumns())
        if (std::find(skipped.begin(), skipped.end(), c) == skipped.end()) recorded.push_back(c);
    return recorded;
}

// Both parts are needed, as table names repeat across schemas. Returns nullptr when there is no
// match; the pointer refers into the catalog's own list.
const Table *Catalog::findTable(const std::string &schema, const std::string &name) const
{
    for (const Table &t : tables)
        if (t.schema == schema && t.name == name) return &t;
    return nullptr;
}

// For callers that name a table they know must exist: an unknown name is a programming error and
// throws instead of returning nullptr. Use findTable() where absence is a normal outcome.
const Table &Catalog::table(const std::string &schema, const std::string &name) const
{
    if (const Table *t = findTable(schema, name)) return *t;
    throw std::logic_error("no table " + schema + "." + name + " in the catalog");
}

// The name is that of the sequence, with its SQ_ prefix, not that of the table it serves.
const Sequence *Catalog::findSequence(const std::string &schema, const std::string &name) const
{
    for (const Sequence &s : sequences)
        if (s.schema == schema && s.name == name) return &s;
    return nullptr;
}

// Tables holding the rows of a period, recognised by an ID_BASE_CUSTO column in the costing
// schema. BASE_CUSTO itself is the owner and is left out; history rows carry the column too but
// are records, not data of the period. A new table with that column joins the result by itself, so
// it will be treated as period data wherever this list is used.
std::vector<const Table *> Catalog::periodDetailTables() const
{
    // Creation order already puts a market row before the exceptions that reference it.
    std::vector<const Table *> result;
    for (const Table &t : tables) {
        if (t.schema != "KORVA_CST" || t.name == "BASE_CUSTO" || t.sessionPrivate || t.isHistory) continue;
        if (t.column("ID_BASE_CUSTO")) result.push_back(&t);
    }
    return result;
}

// The tables whose changes are recorded, in creation order, as opposed to the tables marked
// isHistory that hold the records.
std::vector<const Table *> Catalog::historyTables() const
{
    std::vector<const Table *> result;
    for (const Table &t : tables)
        if (t.keepsHistory) result.push_back(&t);
    return result;
}

// Built on the first call and kept until the program ends; the initialisation of a local static is
// thread-safe. Since the result is constant, pointers from the find functions stay valid and can
// be kept by callers. If build() throws, the next call tries again.
const Catalog &catalog()
{
    static const Catalog c = build();
    return c;
}

// Oracle names of the column types, without length or precision. The switch has no default, so a
// compiler can warn when a new ColumnType is not handled; the empty string after it is reached
// only by a value outside the listed cases.
const char *typeName(ColumnType t)
{
    switch (t) {
    case ColumnType::Number: return "NUMBER";
    case ColumnType::Text: return "VARCHAR2";
    case ColumnType::Date: return "DATE";
    case ColumnType::Timestamp: return "TIMESTAMP";
    case ColumnType::Blob: return "BLOB";
    }
    return "";
}

}  // namespace korva::erpdb
