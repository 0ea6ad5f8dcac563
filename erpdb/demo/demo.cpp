// Demo data of a meat processor: two groups of plants in the south of Brazil,
// their charts of accounts and cost objects, thousands of products, ICMS rates,
// and for each costing unit a chain of monthly periods with all their details.

#include "erpdb/demo/demo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "erpdb/demo/logo.h"
#include "erpdb/demo/prng.h"
#include "erpdb/demo/reference_data.h"

namespace korva::erpdb {

namespace {

using namespace demo;
using data::DateTime;
using data::Value;
using Row = std::vector<Value>;

// Three overloads, so that an int literal such as num(1) has an exact match; with the double and
// 64-bit versions alone the call would be ambiguous and would not compile.
Value num(double v) { return Value(v); }
Value num(std::int64_t v) { return Value(v); }
Value num(int v) { return Value(v); }
// An empty string becomes an absent Value instead of a text of length zero. Callers rely on it to
// leave optional columns unfilled, as accounts() does with the cost nature of accounts that have
// none.
Value txt(const std::string &s) { return s.empty() ? Value() : Value(s); }
// A date is a count of whole days held in a double, so dates can be added and compared as plain
// integers until they are written.
Value day(long d) { return Value(DateTime{static_cast<double>(d)}); }
// The time of day is the fraction of a day: 18:30 is 1110 minutes, and 1110 / 1440 adds about
// 0.7708 to the day number.
Value stamp(long d, int hour, int minute) { return Value(DateTime{d + (hour * 60 + minute) / 1440.0}); }

// The cast drops the fraction, leaving the whole day number that the period arithmetic below works
// with.
long dateOf(int y, int m, int d) { return static_cast<long>(DateTime::fromDate(y, m, d).days); }
// The second + 7 and % 7 repair the negative remainder C++ gives for days before day 0: day -6
// yields -1, then 6, a Sunday. Day 2 yields 0, a Monday.
int weekday(long d) { return static_cast<int>(((d + 5) % 7 + 7) % 7); }  // 0 Monday; day 0 was a Saturday

// A calendar month without a day, on which the chains of periods are computed. The month runs from
// 1 to 12; plus() relies on that and keeps it.
struct Month {
    int y, m;
    Month plus(int n) const
    {
        // Counts months from year 0 with January as 0, so that year ends need no special case.
        // 2025-12 plus 1 gives 2025 * 12 + 11 + 1 = 24312, which divides back into year 2026 and
        // remainder 0, January. A negative n works the same way.
        const int k = y * 12 + (m - 1) + n;
        return {k / 12, k % 12 + 1};
    }
    long first() const { return dateOf(y, m, 1); }
    // The day before the next month begins, which gets the length of each month and leap years
    // right without a table.
    long last() const { return plus(1).first() - 1; }
};

// The demo's present: the open periods start here.
constexpr Month kOpenMonth{2025, 12};

// Builds a formatted CNPJ from an eight-digit root and a branch number of at most four digits,
// computing both check digits. Root 11222333 with branch 1 becomes 11.222.333/0001-81. The substr
// positions at the end depend on the root having exactly eight characters.
std::string cnpj(const std::string &root8, int branch)
{
    std::string d = root8;
    char b[8];
    std::snprintf(b, sizeof b, "%04d", branch);
    d += b;
    // Modulo 11 check digit: the weighted sum's remainder is taken from 11, and remainders 0 and 1
    // give the digit 0. For 112223330001 the first sum is 102, remainder 3, digit 8; with that 8
    // appended the second sum is 120, remainder 10, digit 1.
    auto dv = [](const std::string &digits, const std::vector<int> &w) {
        int s = 0;
        for (std::size_t i = 0; i < w.size(); ++i) s += (digits[i] - '0') * w[i];
        const int r = s % 11;
        return r < 2 ? 0 : 11 - r;
    };
    d += static_cast<char>('0' + dv(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    // Must come after the first digit is appended: it has thirteen weights and the thirteenth
    // falls on that digit.
    d += static_cast<char>('0' + dv(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12, 2);
}

// One login of the demo. A company code of 10 or more also selects the second mail domain in
// users().
struct DemoUser {
    const char *login, *name;
    int company, active;
    // Written to NO_INSERT, NO_UPDATE and NO_DELETE in this order. Only the first element is
    // tested for -1, so a user without a rights row is marked there.
    int rights[3];  // -1: no rights row
};

// The first two logins are repeated as literals in costObjects(), allocationGroups() and
// periods(), as the authors of changes, closings and calculations. Renaming one here means
// renaming it there too, or those rows name a user that does not exist.
const DemoUser kUsers[] = {
    {"ANA.SILVA", "Ana Paula da Silva", 1, 1, {0, 0, 0}},
    {"JOAO.PEREIRA", "João Carlos Pereira", 1, 1, {0, 0, 1}},
    {"MARCOS.OLIVEIRA", "Marcos Antônio de Oliveira", 2, 1, {1, 0, 1}},
    {"CONSULTA.CUSTOS", "Consulta - Controladoria de Custos", 1, 1, {1, 1, 1}},
    {"FERNANDA.COSTA", "Fernanda Costa Gonçalves", 10, 1, {-1, -1, -1}},
    {"RAFAEL.SOUZA", "Rafael de Souza", 1, 0, {0, 0, 0}},
};

// ---------------------------------------------------------------- the generator

struct Product {
    // The surrogate key other tables store; `code` is the number of the product itself, which has
    // gaps and differs from the key.
    std::int64_t key;
    std::int64_t code;
    // Index into kTemplates, through which later steps find the product's kind, price, families
    // and ICMS group without keeping copies.
    int templ;
};

// A leaf of the cost object tree, remembered for the steps that point at one. The synthetic nodes
// above the leaves are written to the table but not kept here.
struct CostObject {
    std::int64_t key;
    int unit;  // 0 for objects of the whole company
    // Compared as an exact string with the process names in productionLines() and
    // allocationGroups(), so a spelling changed in one of the three places silently breaks the
    // link.
    std::string process;
    bool active;
};

// Writes the demo database through one RowWriter, table after table. Each step assigns keys itself
// and leaves in the members what later steps refer to: products, cost objects, account keys,
// costing lines. Steps that draw random numbers create their own Prng with a fixed seed, so an
// extra draw in one step does not shift the values of another. An instance is good for a single
// run(), since the lists are appended to and not reset.
class Generator {
public:
    Generator(RowWriter &w, double scale) : w_(w), scale_(scale) {}

    // Runs the steps in dependency order and returns the number of rows written per qualified
    // table name. products() needs the group keys of families(); productionLines() and
    // allocationGroups() need the cost objects, the latter also the accounts; periods() needs
    // products and lines.
    std::map<std::string, std::int64_t> run()
    {
        companies();
        regions();
        salesTables();
        families();
        products();
        // Before units, lines and allocation groups. The objects already carry allocation group
        // numbers here, so those are fixed constants and not looked up.
        costObjects();
        accounts();
        units();
        productionLines();
        allocationGroups();
        markets();
        periods();
        users();
        // Last, because it reads the highest keys the steps before it left in last_.
        sequences();
        return counts_;
    }

private:
    // The way all rows of the generator are written: it holds the inserter of one table for one
    // list of columns, checks the shape of each row and counts it.
    class Out {
    public:
        Out(RowWriter &w, const Table &t, std::vector<std::string> columns, std::int64_t &count)
            : ins_(w.inserter(t, columns)), width_(columns.size()), count_(count)
        {
        }
        void operator()(Row row)
        {
            // Rows are long positional lists, some built by push_back, so a forgotten value is
            // caught at the first row. The check sees the number of values alone: two swapped
            // values of the right count pass.
            if (row.size() != width_) throw std::logic_error("demo row of the wrong width");
            ins_->add(row);
            ++count_;
        }

    private:
        std::unique_ptr<RowWriter::Inserter> ins_;
        std::size_t width_;
        // Refers to the table's entry in counts_. References to elements of a std::map stay valid
        // while other entries are added, so several Out objects can be open at once, as in
        // periods().
        std::int64_t &count_;
    };

    // Opens a table for writing. counts_[...] creates the entry with 0, so a table that ends up
    // without rows still appears in the result of run().
    Out out(const std::string &schema, const std::string &table, std::vector<std::string> columns)
    {
        const Table &t = catalog().table(schema, table);
        return Out(w_, t, std::move(columns), counts_[t.qualifiedName()]);
    }

    // A base quantity multiplied by the scale, rounded, and at least 1: scaled(80) is 40 at scale
    // 0.5 and 1 at scale 0.01.
    std::int64_t scaled(double base) const { return std::max<std::int64_t>(1, std::llround(base * scale_)); }

    // ------------------------------------------------ companies and regions
    void companies()
    {
        Prng rng(101);
        // The three pictures are drawn once here and shared by the companies according to their
        // brand number: 1 takes the second, 2 the third, anything else the first.
        const auto coxilha = makeLogoBmp("COXILHA", {138, 28, 36}, {46, 125, 50});
        const auto pampa = makeLogoBmp("PAMPA VERDE", {27, 94, 32}, {249, 168, 37});
        const auto logistics = makeLogoBmp("COXILHA", {21, 67, 120}, {46, 125, 50});
        auto emp = out("KORVA_FIS", "EMPRESA",
                       {"CODIGO_EMPRESA", "RAZAO_SOCIAL", "NOME_FANTASIA", "CNPJ", "INSCRICAO_ESTADUAL", "CIDADE", "UF",
                        "USA_PLANO_CONTAS_ESPELHO", "LOGOTIPO", "ATIVA"});
        for (const CompanyDef &c : kCompanies) {
            Value logo;
            // Company 12 keeps the absent value, so the demo has one company without a logo.
            if (c.code != 12) logo = Value(c.brand == 1 ? pampa : c.brand == 2 ? logistics : coxilha);
            char ie[16];
            std::snprintf(ie, sizeof ie, "%03d.%03d.%03d", rng.between(100, 999), rng.between(100, 999),
                          rng.between(100, 999));
            // Companies singled out by code: 7 is the one with USA_PLANO_CONTAS_ESPELHO set, and
            // accounts() gives it a chart of its own; 5 is the inactive one.
            emp({num(c.code), txt(c.name), txt(c.fantasy), txt(cnpj(c.cnpjRoot, c.cnpjBranch)), txt(ie), txt(c.city),
                 txt(c.uf), num(c.code == 7 ? 1 : 0), logo, num(c.code == 5 ? 0 : 1)});
        }
        auto fil = out("KORVA_FIS", "FILIAL",
                       {"CODIGO_EMPRESA", "CODIGO_FILIAL", "CODIGO_EMPRESA_FILIAL", "ATIVO", "COLIGADA"});
        // The branch code goes into both CODIGO_FILIAL and CODIGO_EMPRESA_FILIAL: in the demo a
        // branch has the same number as a company as it has under its parent.
        for (const FilialDef &f : kFiliais)
            fil({num(f.parent), num(f.branch), num(f.branch), num(f.active), num(f.associated)});
    }

    void regions()
    {
        // Legacy rows keep a padded and a lower-case code: lookups compare them trimmed and upper-cased.
        const std::vector<std::pair<const char *, const char *>> r = {
            {"SC", "SANTA CATARINA"},  {"PR", "PARANÁ"},           {"RS", "RIO GRANDE DO SUL"},
            {"SP", "SÃO PAULO"},       {"RJ", "RIO DE JANEIRO"},   {"MG ", "MINAS GERAIS"},
            {"ES", "ESPÍRITO SANTO"},  {"GO", "GOIÁS"},            {"MS", "MATO GROSSO DO SUL"},
            {"MT", "MATO GROSSO"},     {"DF", "DISTRITO FEDERAL"}, {"ba", "BAHIA"},
            {"PE", "PERNAMBUCO"},      {"CE", "CEARÁ"},            {"AM", "AMAZONAS"},
            {"PA", "PARÁ"},            {"EX", "EXTERIOR - EXPORTAÇÃO"},
        };
        // The ICMS items and the periods write the same states as plain 'MG' and 'BA', so a join
        // on the raw text would lose those two regions.
        auto reg = out("KORVA_FIS", "REGIAO_UF", {"CODIGO_REGIAO_UF", "DESCRICAO"});
        for (const auto &[code, name] : r) reg({txt(code), txt(name)});
    }

    // ------------------------------------------------ sales: ICMS and categories
    void salesTables()
    {
        auto grp = out("KORVA_VEN", "GRUPO_ICMS", {"SEQUENCIAL_GRUPO_ICMS", "DESCRICAO"});
        const std::vector<const char *> groups = {
            "CARNES IN NATURA - REDUÇÃO DE BASE DE CÁLCULO", "MERCADORIAS PARA REVENDA - ALÍQUOTA INTERNA",
            "INDUSTRIALIZADOS - TRIBUTAÇÃO NORMAL", "SUBPRODUTOS - DIFERIMENTO NAS OPERAÇÕES INTERNAS",
            "MIÚDOS COMESTÍVEIS - ISENÇÃO"};
        // The key is the position in the list plus 1. rate() and internalRate below, and the
        // templates' ICMS group, go by these numbers, so the list must not be reordered.
        for (std::size_t i = 0; i < groups.size(); ++i) grp({num(static_cast<int>(i + 1)), txt(groups[i])});

        // Keys are positions here too: the switch over c further down gives each of the seven
        // categories its own rule by number.
        auto cat = out("KORVA_VEN", "CATEGORIA_PEDIDO", {"SEQUENCIAL_CATEGORIA_PEDIDO", "DESCRICAO", "ATIVA"});
        const std::vector<std::pair<const char *, int>> cats = {
            {"VENDA MERCADO INTERNO", 1},     {"VENDA A CONSUMIDOR FINAL", 1}, {"TRANSFERÊNCIA ENTRE FILIAIS", 1},
            {"EXPORTAÇÃO DIRETA", 1},         {"VENDA A COMERCIAL EXPORTADORA", 1}, {"BONIFICAÇÃO", 0},
            {"VENDA ZONA FRANCA DE MANAUS", 1}};
        for (std::size_t i = 0; i < cats.size(); ++i)
            cat({num(static_cast<int>(i + 1)), txt(cats[i].first), num(cats[i].second)});

        // Rates of shipments from Santa Catarina.
        enum Zone { Internal, SouthSoutheast, Other, Abroad };
        // Destination states with the zone that decides their rate, as seen from Santa Catarina:
        // SC itself, the states taxed at 12, the rest at 7, and abroad.
        const std::vector<std::pair<const char *, Zone>> dest = {
            {"SC", Internal}, {"PR", SouthSoutheast}, {"RS", SouthSoutheast}, {"SP", SouthSoutheast},
            {"RJ", SouthSoutheast}, {"MG", SouthSoutheast}, {"ES", Other}, {"GO", Other}, {"MS", Other},
            {"MT", Other}, {"DF", Other}, {"BA", Other}, {"PE", Other}, {"CE", Other}, {"AM", Other},
            {"PA", Other}, {"EX", Abroad}};
        // Rate of an ordinary sale. Group 1 pays 7 everywhere; groups 2 and 3 pay 17, 12 or 7 by
        // zone; group 4 is the same except for 0 inside the state; group 5 pays 0. It has no case
        // for Abroad, so callers must rule that zone out, as categories 1 and 6 do.
        auto rate = [](int group, Zone z) -> double {
            switch (group) {
            case 1: return 7;
            case 2:
            case 3: return z == Internal ? 17 : z == SouthSoutheast ? 12 : 7;
            case 4: return z == Internal ? 0 : z == SouthSoutheast ? 12 : 7;
            default: return 0;
            }
        };
        // Rate for final consumers by group, used whatever the destination state. Element 0 is a
        // filler so that the group number can index the array directly.
        const std::array<double, 6> internalRate = {0, 12, 17, 17, 17, 0};
        auto item = out("KORVA_VEN", "ITEM_GRUPO_ICMS",
                        {"SEQUENCIAL_ITEM_GRUPO_ICMS", "SEQUENCIAL_GRUPO_ICMS", "DESTINO", "SEQUENCIAL_CATEGORIA_PEDIDO",
                         "ALIQUOTA"});
        std::int64_t key = 0;
        // Tries every group, destination and category and writes the combinations that exist. For
        // group 2 to PR this gives 12 in category 1, 17 in category 2 and 12 in category 3. Over
        // the whole loop 310 rows result, with keys 1 to 310.
        for (int g = 1; g <= 5; ++g) {
            for (const auto &[uf, zone] : dest) {
                for (int c = 1; c <= 7; ++c) {
                    double r = 0;
                    // Whether the combination gets a row at all. A rate of 0 with `has` set is a
                    // real row saying 0, which is different from no row.
                    bool has = false;
                    switch (c) {
                    case 1:
                    // The comma separates two assignments: first `has`, then the rate. The rate is
                    // computed even for Abroad, but without `has` it is thrown away.
                    case 6: has = zone != Abroad, r = rate(g, zone); break;
                    case 2: has = zone != Abroad, r = internalRate[static_cast<std::size_t>(g)]; break;
                    // Transfers between branches exist outside the home state alone and for the
                    // first three groups, at 12 to the nearer zone and 7 to the other.
                    case 3: has = zone != Abroad && zone != Internal && g <= 3, r = zone == SouthSoutheast ? 12 : 7; break;
                    // Exports, like the two cases after it, leave r at 0: the row exists and
                    // states a zero rate.
                    case 4: has = zone == Abroad; break;
                    case 5: has = std::string(uf) == "SC" || std::string(uf) == "PR" || std::string(uf) == "SP"; break;
                    case 7: has = std::string(uf) == "AM"; break;
                    }
                    if (has) item({num(++key), num(g), txt(uf), num(c), num(r)});
                }
            }
        }
        // The name must be spelled schema, dot, table, exactly as sequences() builds it for its
        // lookup.
        last_["KORVA_VEN.ITEM_GRUPO_ICMS"] = key;
    }

    // ------------------------------------------------ families and groups
    void families()
    {
        auto pf = out("KORVA_PCP", "FAMILIA", {"ID_FAMILIA", "DESCRICAO"});
        auto pg = out("KORVA_PCP", "GRUPO", {"ID_GRUPO", "ID_FAMILIA", "DESCRICAO"});
        // Runs on across the families, since ID_GRUPO alone is the key of this table. If the first
        // family has three groups, the first group of the second gets 4.
        int groupKey = 0;
        for (std::size_t f = 0; f < kPcp.size(); ++f) {
            pf({num(static_cast<int>(f + 1)), txt(kPcp[f].name)});
            // One inner list per family, so that products() can turn a template's family and group
            // numbers, both starting at 1, into this key.
            pcpGroupKey_.emplace_back();
            for (const char *g : kPcp[f].groups) {
                pg({num(++groupKey), num(static_cast<int>(f + 1)), txt(g)});
                pcpGroupKey_.back().push_back(groupKey);
            }
        }
        auto mf = out("KORVA_MAT", "FAMILIA", {"CODIGO_FAMILIA", "NOME"});
        auto mg = out("KORVA_MAT", "GRUPO", {"CODIGO_FAMILIA", "CODIGO_GRUPO", "NOME"});
        for (std::size_t f = 0; f < kMat.size(); ++f) {
            mf({num(static_cast<int>(f + 1)), txt(kMat[f].name)});
            // Here the group number restarts at 1 in each family, and the pair of family and group
            // identifies the row. That is why products store both codes for this classification
            // but a single key for the other.
            for (std::size_t g = 0; g < kMat[f].groups.size(); ++g)
                mg({num(static_cast<int>(f + 1)), num(static_cast<int>(g + 1)), txt(kMat[f].groups[g])});
        }
    }

    // ------------------------------------------------ products
    void products()
    {
        Prng rng(202);
        // Holds each template's index as many times as its weight. Walking it round and round
        // hands out products in proportion to the weights without random draws: a template of
        // weight 3 in a cycle of 60 gets one product in twenty.
        std::vector<int> cycle;
        for (std::size_t t = 0; t < kTemplates.size(); ++t)
            for (int k = 0; k < kTemplates[t].weight; ++k) cycle.push_back(static_cast<int>(t));
        // How many products each template has produced so far; the count is what selects the next
        // product's combination of attributes.
        std::vector<std::int64_t> variant(kTemplates.size(), 0);

        auto prod = out("KORVA_VEN", "PRODUTO",
                        {"SEQUENCIAL_PRODUTO", "CODIGO_PRODUTO", "DESCRICAO", "ID_GRUPO", "CODIGO_FAMILIA",
                         "CODIGO_GRUPO", "SEQUENCIAL_GRUPO_ICMS", "UNIDADE_MEDIDA", "PESO_LIQUIDO", "ATIVO"});
        const std::int64_t n = demoProductCount(scale_);
        for (std::int64_t i = 0; i < n; ++i) {
            const int ti = cycle[static_cast<std::size_t>(i) % cycle.size()];
            const Template &t = kTemplates[static_cast<std::size_t>(ti)];
            // The running number is taken apart like digits of mixed base: the remainder by the
            // number of states picks the state, the quotient goes on to packs, then brands, then
            // labels. With 2 states and 3 packs, number 7 picks state 1, pack 0, and passes 1 on
            // to the brands.
            std::int64_t r = variant[static_cast<std::size_t>(ti)]++;
            const std::vector<std::string> st = states(t);
            const auto &pk = packs(t.kind);
            const std::string state = st[static_cast<std::size_t>(r % static_cast<std::int64_t>(st.size()))];
            r /= static_cast<std::int64_t>(st.size());
            const std::string pack = pk[static_cast<std::size_t>(r % static_cast<std::int64_t>(pk.size()))];
            r /= static_cast<std::int64_t>(pk.size());
            const std::string brand = kBrands[static_cast<std::size_t>(r % static_cast<std::int64_t>(kBrands.size()))];
            r /= static_cast<std::int64_t>(kBrands.size());
            const std::string label = kLabels[static_cast<std::size_t>(r % static_cast<std::int64_t>(kLabels.size()))];
            // What remains after the last digit counts how often all combinations have been used
            // up. It is 0 on the first round, when the name needs no further distinction.
            r /= static_cast<std::int64_t>(kLabels.size());

            // Empty parts are skipped so that no double blanks appear in the name.
            std::string name = t.name;
            for (const std::string &part : {state, pack, brand, label})
                if (!part.empty()) name += " " + part;
            if (r > 0) name += " ESP " + std::to_string(r);  // a customer's own variant of the product

            const std::int64_t key = i + 1;
            // Three codes are skipped after every 97 products: i = 96 gives 100096 and i = 97
            // gives 100100. The codes still rise strictly, so none repeats.
            const std::int64_t code = 100000 + i + (i / 97) * 3;  // codes leave gaps, as retired products do
            // Family 0 in the template means the product has no group of this kind, and the column
            // is left absent. The test must come first, as the index would otherwise be -1.
            const int pcpGroup = t.pcpFamily ? pcpGroupKey_[static_cast<std::size_t>(t.pcpFamily - 1)]
                                                           [static_cast<std::size_t>(t.pcpGroup - 1)]
                                             : 0;
            const double u = rng.unit();
            const char *status = u < 0.86 ? "D" : u < 0.97 ? "I" : "S";
            // By-products and industrialized goods are counted in KG whatever their pack. Of the
            // other kinds, those whose pack name starts with PECA are counted in PC.
            const std::string unit = t.kind == kByProduct || t.kind == kIndustrial ? "KG" : pack.rfind("PECA", 0) == 0 ? "PC" : "KG";
            prod({num(key), num(code), txt(name), pcpGroup ? num(pcpGroup) : Value(),
                  t.matFamily ? num(t.matFamily) : Value(), t.matGroup ? num(t.matGroup) : Value(), num(t.icms),
                  txt(unit), num(packWeight(pack)), txt(status)});
            // In key order, which firstProduct() and productsOf() preserve.
            products_.push_back({key, code, ti});
        }
        last_["KORVA_VEN.PRODUTO"] = n;
    }

    // Products of one kind, for exceptions and reference prices.
    std::vector<const Product *> productsOf(const std::vector<Kind> &kinds) const
    {
        // The pointers lead into products_. They hold because products() has finished adding to it
        // before this is first called; a later push_back could move the elements and leave them
        // dangling.
        std::vector<const Product *> r;
        for (const Product &p : products_) {
            const Kind k = kTemplates[static_cast<std::size_t>(p.templ)].kind;
            if (std::find(kinds.begin(), kinds.end(), k) != kinds.end()) r.push_back(&p);
        }
        return r;
    }

    // The product of that template with the lowest key, or null when the template name matches
    // nothing. units() turns a null into an absent column.
    const Product *firstProduct(const char *templateName) const
    {
        for (const Product &p : products_)
            if (std::string(kTemplates[static_cast<std::size_t>(p.templ)].name) == templateName) return &p;
        return nullptr;
    }

    // ------------------------------------------------ cost objects
    void costObjects()
    {
        Prng rng(303);
        auto oc = out("KORVA_GER", "OBJETO_CUSTO",
                      {"CODIGO_OBJETO_CUSTO", "CODIGO_AREA", "DESCRICAO", "NEGOCIO", "PROCESSO", "SUBPROCESSO",
                       "ATIVIDADE", "TIPO", "CENTRO_CUSTO", "INFORMA_LOCAL", "SEQUENCIAL_TIPO_OBJETO",
                       "CODIGO_OBJETO_CUSTO_PAI", "ATIVO", "CLASSIFICACAO", "VISIVEL_MOVIMENTO_DRE", "DATA_CRIACAO",
                       "ID_ATRIBUTO_UM_OBJETO_CUSTO", "ID_ATRIBUTO_DOIS_OBJETO_CUSTO", "ID_ATRIBUTO_TRES_OBJETO_CUSTO",
                       "ID_CLASSIFICACAO_OBJETO_CUSTO", "DATA_ALTERACAO", "USUARIO_ALTERACAO", "TIPO_CUSTO",
                       "ID_GRUPO_RATEIO"});
        // Keys count up over the whole tree in the order of the emit calls, so a parent's key is
        // smaller than those of its children.
        std::int64_t key = 0;
        // Groups the utilities belong to; the allocation groups are written later with these keys.
        const std::map<std::string, int> groupOf = {
            {"CALDEIRA", 2}, {"ESTACAO DE TRATAMENTO DE EFLUENTES", 3}, {"MANUTENCAO", 4}, {"REFRIGERACAO", 6}};

        // Writes one node and returns its key, which the caller passes on as the parent of the
        // next level; parent 0 marks a root. Parents are thus written before their children, as a
        // table that refers to itself needs. Analytic nodes are the leaves, and get the fields and
        // the objects_ entry that synthetic ones lack.
        auto emit = [&](std::int64_t parent, const std::string &cls, const std::string &desc, bool analytic, int area,
                        int processNo, bool active, const std::string &process, int unit) {
            const std::int64_t k = ++key;
            const bool costs = area == 1;
            // The cost centre is CC and the classification without dots: 1.05.003 becomes
            // CC105003.
            std::string cc = "CC";
            for (char ch : cls)
                if (ch != '.') cc += ch;
            Value group;
            // An allocation group is given to leaves of a plant alone. The numbers are positions
            // in the list of allocationGroups(), so inserting a group in its first six entries
            // would attach these objects to the wrong one.
            if (analytic) {
                const auto g = groupOf.find(process);
                if (g != groupOf.end() && unit != 0) group = num(g->second);
            }
            // The change date further down adds 30 to 400 days to this, so that it falls after the
            // creation date.
            const long created = dateOf(2016, 3, 1) + rng.between(0, 2500);
            // Unit 0, an object of the whole company, leaves NEGOCIO absent; units up to 7 belong
            // to business 1, higher codes to 2.
            oc({num(k), num(area), txt(desc), unit ? num(unit <= 7 ? 1 : 2) : Value(), num(processNo),
                analytic ? num(rng.between(1, 9)) : Value(), analytic ? num(rng.between(1, 30)) : Value(),
                txt(analytic ? "A" : "S"), txt(cc), num(analytic && area == 1 ? 1 : 0),
                num(area == 1 ? (process == "MANUTENCAO" || process == "CALDEIRA" ? 2 : 1) : 3),
                parent ? num(parent) : Value(), num(active ? 1 : 0), txt(cls), num(analytic ? 1 : 0), day(created),
                analytic && rng.chance(0.3) ? num(rng.between(1, 5)) : Value(), Value(), Value(),
                num(area == 1 ? 1 : 2), stamp(created + rng.between(30, 400), rng.between(8, 18), rng.between(0, 59)),
                txt(rng.chance(0.5) ? "ANA.SILVA" : "JOAO.PEREIRA"),
                analytic ? txt(costs ? "C" : "D") : Value(), group});
            if (analytic) objects_.push_back({k, unit, process, active});
            return k;
        };

        // A process of the industrial area with the test that says which plants have it.
        struct Proc {
            const char *name;
            std::function<bool(const UnitDef &)> applies;
        };
        const auto slaughter = [](const UnitDef &u) { return u.pig || u.cattle; };
        const auto producing = [](const UnitDef &u) { return u.pig || u.cattle || u.industry; };
        // Areas in order of their second level: ABATE becomes 1.01 and UTILIDADES 1.05. The
        // process names double as the link to the production lines and the allocation groups.
        const std::vector<std::pair<const char *, std::vector<Proc>>> industrial = {
            {"ABATE",
             {{"ABATE DE SUINOS", [](const UnitDef &u) { return u.pig; }},
              {"ABATE DE BOVINOS", [](const UnitDef &u) { return u.cattle; }},
              {"MIUDOS", slaughter}}},
            {"DESOSSA E CORTES", {{"DESOSSA", slaughter}, {"CORTES ESPECIAIS", slaughter}, {"TENDAL", slaughter}}},
            {"INDUSTRIALIZADOS",
             {{"EMBUTIDOS", [](const UnitDef &u) { return u.industry; }},
              {"DEFUMADOS", [](const UnitDef &u) { return u.industry; }},
              {"PRESUNTARIA", [](const UnitDef &u) { return u.industry; }}}},
            {"SUBPRODUTOS", {{"GRAXARIA", slaughter}}},
            {"UTILIDADES",
             {{"CALDEIRA", producing},
              {"REFRIGERACAO", producing},
              {"ESTACAO DE TRATAMENTO DE EFLUENTES", producing},
              {"MANUTENCAO", producing}}},
        };
        const std::int64_t root1 = emit(0, "1", "INDUSTRIAL", false, 1, 0, true, "", 0);
        // The scale, rounded, but at least 1. It multiplies the maintenance objects of each plant
        // and nothing else in this tree.
        const int sectors = std::max(1, static_cast<int>(std::lround(scale_)));
        int level2 = 0;
        for (const auto &[area, procs] : industrial) {
            ++level2;
            char c2[16];
            std::snprintf(c2, sizeof c2, "1.%02d", level2);
            const std::int64_t node = emit(root1, c2, area, false, 1, level2, true, "", 0);
            // Restarts for each area and then runs on over its processes and plants, so that a
            // classification such as 1.01.002 occurs once in the tree.
            int leaf = 0;
            for (const Proc &p : procs) {
                for (const UnitDef &u : kUnits) {
                    if (!p.applies(u)) continue;
                    const int copies = std::string(p.name) == "MANUTENCAO" ? sectors : 1;
                    for (int s = 1; s <= copies; ++s) {
                        char c3[48];
                        std::snprintf(c3, sizeof c3, "%s.%03d", c2, ++leaf);
                        std::string desc = std::string(p.name) + " - " + company(u.code).cityKey;
                        // The sector number enters the name when there are several copies; with a
                        // single one the plain name is kept, so scale 1 shows no sectors.
                        if (copies > 1) desc = std::string(p.name) + " SETOR " + std::to_string(s) + " - " + company(u.code).cityKey;
                        // The plant closed in Xanxerê keeps its objects, inactive.
                        emit(node, c3, desc, true, 1, level2, u.closedAtMonth == 0, p.name, u.code);
                    }
                }
            }
        }
        // A retired branch of the tree: synthetic and analytic, both inactive.
        const std::int64_t old = emit(root1, "1.99", "PROJETOS DESATIVADOS", false, 1, 99, false, "", 0);
        // Belongs to unit 1 but is inactive, and allocationGroups() passes over inactive objects,
        // so it receives no share.
        emit(old, "1.99.001", "FABRICA DE RACAO - DESATIVADA", true, 1, 99, false, "FABRICA DE RACAO", 1);

        const std::int64_t root2 = emit(0, "2", "COMERCIAL", false, 2, 0, true, "", 0);
        const std::int64_t sales = emit(root2, "2.01", "VENDAS", false, 2, 1, true, "", 0);
        emit(sales, "2.01.001", "VENDAS MERCADO INTERNO - VAREJO", true, 2, 1, true, "VENDAS", 0);
        emit(sales, "2.01.002", "VENDAS MERCADO INTERNO - FOOD SERVICE", true, 2, 1, true, "VENDAS", 0);
        emit(sales, "2.01.003", "EXPORTACAO ASIA", true, 2, 1, true, "VENDAS", 0);
        emit(sales, "2.01.004", "EXPORTACAO EUROPA E OUTROS MERCADOS", true, 2, 1, true, "VENDAS", 0);
        const std::int64_t logistics = emit(root2, "2.02", "LOGISTICA", false, 2, 2, true, "", 0);
        // Counts over the units: each gets one shipping object, whatever it produces. These carry
        // the process EXPEDICAO, which the production lines look for and the allocation of
        // industrial costs leaves out.
        int leaf = 0;
        for (const UnitDef &u : kUnits) {
            char c[24];
            std::snprintf(c, sizeof c, "2.02.%03d", ++leaf);
            emit(logistics, c, std::string("EXPEDICAO - ") + company(u.code).cityKey, true, 2, 2, u.closedAtMonth == 0,
                 "EXPEDICAO", u.code);
        }
        const std::int64_t root3 = emit(0, "3", "ADMINISTRATIVO", false, 3, 0, true, "", 0);
        const std::int64_t adm = emit(root3, "3.01", "ADMINISTRACAO CENTRAL", false, 3, 1, true, "", 0);
        const std::vector<const char *> admLeaves = {"CONTROLADORIA", "RECURSOS HUMANOS", "TECNOLOGIA DA INFORMACAO",
                                                     "DIRETORIA", "JURIDICO", "SUPRIMENTOS"};
        // Reused from the logistics branch, so it has to go back to 0 for 3.01 to start at 001.
        leaf = 0;
        for (const char *a : admLeaves) {
            char c[24];
            std::snprintf(c, sizeof c, "3.01.%03d", ++leaf);
            emit(adm, c, a, true, 3, 1, true, "ADMINISTRACAO", 0);
        }
    }

    // ------------------------------------------------ charts of accounts
    void accounts()
    {
        using Acc = AccountDef;
        const std::vector<Acc> &chart = chartOfAccounts();
        // Compared with the full classification, in each of the three charts written below.
        const std::vector<const char *> inactive = {"1.1.01.003", "5.2.02.001", "4.1.01.004"};

        auto ref = out("KORVA_FIS", "PLANO_CONTAS_REFERENCIAL", {"ID_PLANO_CONTAS_REFERENCIAL", "CODIGO_REFERENCIAL", "DESCRICAO"});
        const std::vector<std::pair<const char *, const char *>> refs = {
            {"1.01", "ATIVO CIRCULANTE"}, {"1.02", "ATIVO NAO CIRCULANTE"}, {"2.01", "PASSIVO CIRCULANTE"},
            {"2.03", "PATRIMONIO LIQUIDO"}, {"3.01", "RECEITA BRUTA"}, {"3.11", "CUSTO DOS PRODUTOS VENDIDOS"},
            {"3.25", "DESPESAS OPERACIONAIS"}};
        for (std::size_t i = 0; i < refs.size(); ++i)
            ref({num(static_cast<int>(i + 1)), txt(refs[i].first), txt(refs[i].second)});
        auto referential = [](const std::string &cls) -> int {
            if (cls.rfind("1.1", 0) == 0) return 1;
            if (cls.rfind("1.2", 0) == 0) return 2;
            if (cls.rfind("2.1", 0) == 0 || cls.rfind("2.2", 0) == 0) return 3;
            if (cls.rfind("2.3", 0) == 0) return 4;
            if (cls[0] == '3') return 5;
            if (cls[0] == '4') return 6;
            return 7;
        };

        auto emp = out("KORVA_GER", "GRUPO_EMPENHO", {"CODIGO_GRUPO_EMPENHO", "DESCRICAO"});
        const std::vector<const char *> empenhos = {"MATERIAIS DE MANUTENCAO", "SERVICOS DE TERCEIROS", "UTILIDADES",
                                                    "DESPESAS COM PESSOAL"};
        for (std::size_t i = 0; i < empenhos.size(); ++i) emp({num(static_cast<int>(i + 1)), txt(empenhos[i])});

        // More analytic accounts at higher scales, under the indirect costs and the general expenses.
        std::vector<Acc> extra;
        const int more = scale_ > 1 ? static_cast<int>(std::lround(30 * (scale_ - 1))) : 0;
        extraNames_.clear();
        for (int i = 0; i < more; ++i) {
            const bool cost = i % 2 == 0;
            char cls[32], desc[80];
            std::snprintf(cls, sizeof cls, cost ? "4.1.04.%03d" : "5.2.02.%03d", cost ? 11 + i / 2 : 5 + i / 2);
            std::snprintf(desc, sizeof desc, cost ? "MANUTENCAO INDUSTRIAL - SETOR %d" : "DESPESAS GERAIS DIVERSAS %d",
                          i / 2 + 1);
            // Classification and description are stored as neighbours, so entry 2k and 2k + 1
            // belong to one account.
            extraNames_.push_back(cls);
            extraNames_.push_back(desc);
        }
        // A second pass on purpose: an account holds bare pointers into these strings, and a
        // push_back that moved the strings could invalidate pointers taken earlier. The list must
        // therefore be complete before c_str() is called.
        for (std::size_t i = 0; i + 1 < extraNames_.size(); i += 2)
            extra.push_back({extraNames_[i].c_str(), extraNames_[i + 1].c_str(), "I"});
        std::vector<Acc> full = chart;
        // Keep the extra accounts next to their siblings, as the chart is listed by classification.
        for (const Acc &a : extra) {
            const std::string cls = a.cls;
            auto pos = std::find_if(full.begin(), full.end(), [&](const Acc &x) {
                return std::string(x.cls).rfind(cls.substr(0, 6), 0) != 0 && std::string(x.cls) > cls;
            });
            full.insert(pos, a);
        }

        auto acc = out("KORVA_FIS", "CONTA_CONTABIL",
                       {"CODIGO_CONTA_CONTABIL", "CODIGO_EMPRESA", "CONTA", "DESCRICAO", "CLASSIFICACAO",
                        "TIPO_CLASSIFICACAO", "NATUREZA_CUSTO", "ATIVA", "CODIGO_CONTA_RESULTADO",
                        "CODIGO_GRUPO_EMPENHO", "CODIGO_CONTA_DESTINO", "ID_PLANO_CONTAS_REFERENCIAL"});
        std::int64_t key = 0;
        // Each of these companies gets the whole chart again under keys of its own; the keys
        // continue from one company to the next.
        for (int companyCode : {1, 7, 10}) {
            std::map<std::string, std::int64_t> keyOf;
            const std::int64_t base = key;
            // Keys follow the position in the chart and are fixed before a row is written, so an
            // account can be referred to before its turn and the writing order does not affect
            // them. With a base of 0 the first account gets 1; the next company starts after the
            // chart's length.
            for (std::size_t i = 0; i < full.size(); ++i) keyOf[full[i].cls] = base + static_cast<std::int64_t>(i) + 1;
            // Rows reference accounts of the same chart, so the referenced ones go first.
            std::vector<std::size_t> order;
            // The two accounts others point at. Neither refers to another account itself, so they
            // can safely be written before the rest.
            for (const char *first : {"2.3.03.002", "4.9.01.001"})
                for (std::size_t i = 0; i < full.size(); ++i)
                    if (std::string(full[i].cls) == first) order.push_back(i);
            // The remaining accounts in chart order, without the two already taken.
            for (std::size_t i = 0; i < full.size(); ++i)
                if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);

            for (std::size_t i : order) {
                const Acc &a = full[i];
                const std::string cls = a.cls;
                const bool analytic = std::count(cls.begin(), cls.end(), '.') == 3;
                const char type = cls[0] == '1' ? 'A' : cls[0] == '2' ? 'P' : cls[0] == '3' ? 'R' : cls[0] == '4' ? 'C' : 'D';
                const bool active = std::find_if(inactive.begin(), inactive.end(), [&](const char *x) {
                                        return cls == x;
                                    }) == inactive.end();
                Value result, destination, empenho;
                if (analytic && (type == 'R' || type == 'C' || type == 'D') && cls != "4.9.01.001")
                    result = num(keyOf["2.3.03.002"]);
                if (analytic && cls.rfind("4.1.04", 0) == 0) destination = num(keyOf["4.9.01.001"]);
                if (analytic && cls.rfind("4.1.04.004", 0) == 0) empenho = num(1);
                if (analytic && cls.rfind("5.2.02.003", 0) == 0) empenho = num(2);
                if (analytic && cls.rfind("5.2.01", 0) == 0) empenho = num(4);
                // Other accounts than analytic cost accounts get no nature, whatever their
                // definition says; the empty text becomes an absent value.
                const std::string nature = analytic && type == 'C' ? a.nature : "";
                // CONTA is the position in the chart, so it repeats from company to company while
                // the key does not.
                acc({num(keyOf[cls]), num(companyCode), num(static_cast<std::int64_t>(i + 1)), txt(a.desc), txt(cls),
                     txt(std::string(1, type)), txt(nature), num(active ? 1 : 0), result, empenho, destination,
                     analytic ? num(referential(cls)) : Value()});
                // Allocation groups are booked on company 1, so its keys alone are kept, and of
                // those the analytic accounts.
                if (companyCode == 1 && analytic) accountKey_[cls] = keyOf[cls];
            }
            key = base + static_cast<std::int64_t>(full.size());
        }
    }

    // ------------------------------------------------ costing units
    void units()
    {
        Prng rng(505);
        auto un = out("KORVA_CST", "UNIDADE",
                      {"ID_UNIDADE", "CODIGO_UNIDADE", "DESCRICAO", "TNSNAMES", "DBLINK", "U_ABATE_SUINO",
                       "U_ABATE_BOVINO", "U_INDUSTRIALIZADO", "U_REVENDA"});
        auto pa = out("KORVA_CST", "PARAMETROS",
                      {"ID_UNIDADE", "ID_PRODUTO_SEBO", "ID_PRODUTO_OSSO", "APROVEITAMENTO", "APROVEITAMENTO_RATEIO",
                       "PRECO_MEDIO_METODO", "DATA_INICIO_SISTEMA", "ANALISE_CONDENACOES"});
        // Looked up once for all units. A name that matches no template gives null, and the
        // parameter is then left absent.
        const Product *tallow = firstProduct("SEBO BOVINO INDUSTRIAL");
        const Product *fat = firstProduct("GORDURA SUINA INDUSTRIAL");
        const Product *bone = firstProduct("OSSO BOVINO");
        const Product *pigBone = firstProduct("OSSO SUINO");
        for (const UnitDef &u : kUnits) {
            const CompanyDef &c = company(u.code);
            const std::string brand = c.brand == 1 ? "PAMPA VERDE" : "COXILHA";
            un({num(u.code), num(u.code), txt(brand + " - UNIDADE " + c.cityKey), txt("KORVA_" + std::string(c.cityKey)),
                txt("DBL_" + std::string(c.cityKey)), num(u.pig ? 1 : 0), num(u.cattle ? 1 : 0),
                num(u.industry ? 1 : 0), num(u.resale ? 1 : 0)});
            // Such a unit is listed in UNIDADE but has no parameters, and periods() skips it by
            // the same test.
            if (!u.parameters) continue;
            const bool slaughter = u.pig || u.cattle;
            // A plant that slaughters both species takes the cattle products, as it also takes the
            // cattle yield below.
            const Product *sebo = u.cattle ? tallow : fat;
            const Product *osso = u.cattle ? bone : pigBone;
            // The slaughter parameters stay absent for plants without slaughter. The system's
            // start date lies three months before the first period: with a chain of 12 months the
            // periods begin in 2025-01 and the system in 2024-10.
            pa({num(u.code), slaughter && sebo ? num(sebo->key) : Value(), slaughter && osso ? num(osso->key) : Value(),
                slaughter ? num(roundTo(u.cattle ? rng.between(52.0, 56.0) : rng.between(76.0, 80.0), 2)) : Value(),
                slaughter ? num(roundTo(rng.between(95.0, 99.5), 2)) : Value(), txt(u.resale ? "PM" : "PP"),
                day(kOpenMonth.plus(-(chainMonths(u) + 2)).first()), num(slaughter ? 1 : 0)});
        }
    }

    // Half of the unit's chain length is fixed and half grows with the scale, with at least 4
    // months. A unit set to 24 months gets 24 at scale 1, 13 at scale 0.1 and 48 at scale 3.
    // units() and periods() both call it, so that the dates they derive agree.
    int chainMonths(const UnitDef &u) const
    {
        return std::max(4, static_cast<int>(std::lround(u.firstMonthsBack * (1 + scale_) / 2)));
    }

    // ------------------------------------------------ production lines
    void productionLines()
    {
        Prng rng(606);
        auto lp = out("KORVA_PCP", "LINHA_PRODUCAO",
                      {"ID_LINHA_PRODUCAO", "DESCRICAO", "CODIGO_EMPRESA", "CODIGO_OBJETO_CUSTO", "ATIVA"});
        auto li = out("KORVA_CST", "LINHA_INDUSTRIAL", {"ID_LINHA", "DATA_INCLUSAO"});
        // A line to create for a plant, with the process of the cost object it is tied to and
        // whether it takes part in costing.
        struct LineDef {
            const char *name;
            const char *process;
            bool costing;
        };
        std::int64_t key = 0;
        for (const UnitDef &u : kUnits) {
            // Collected from the plant's activities; a plant with several gets the lines of each,
            // in this order.
            std::vector<LineDef> defs;
            if (u.pig) {
                defs.insert(defs.end(), {{"ABATE DE SUINOS", "ABATE DE SUINOS", true},
                                         {"MIUDOS SUINOS", "MIUDOS", true},
                                         {"DESOSSA DE PERNIL", "DESOSSA", true},
                                         {"DESOSSA DE PALETA E LOMBO", "DESOSSA", true},
                                         {"CORTES ESPECIAIS SUINOS", "CORTES ESPECIAIS", true},
                                         {"TUNEL DE CONGELAMENTO", "TENDAL", true},
                                         {"GRAXARIA", "GRAXARIA", true}});
            }
            if (u.cattle) {
                defs.insert(defs.end(), {{"ABATE DE BOVINOS", "ABATE DE BOVINOS", true},
                                         {"MIUDOS BOVINOS", "MIUDOS", true},
                                         {"DESOSSA DE BOVINOS", "DESOSSA", true},
                                         {"TENDAL DE MATURACAO", "TENDAL", true},
                                         {"GRAXARIA BOVINA", "GRAXARIA", true}});
            }
            if (u.industry) {
                defs.insert(defs.end(), {{"LINGUICAS", "EMBUTIDOS", true},
                                         {"SALSICHAS", "EMBUTIDOS", true},
                                         {"MORTADELAS", "EMBUTIDOS", true},
                                         {"DEFUMADOR CONTINUO", "DEFUMADOS", true},
                                         {"PRESUNTOS COZIDOS", "PRESUNTARIA", true},
                                         {"FATIADOS", "PRESUNTARIA", true}});
            }
            // Lines that never take part in costing.
            if (u.pig || u.cattle || u.industry) defs.push_back({"EMBALAGEM SECUNDARIA", "", false});
            defs.push_back({"EXPEDICAO E CARREGAMENTO", "EXPEDICAO", false});
            for (const LineDef &d : defs) {
                const std::int64_t k = ++key;
                Value object;
                // Takes the first object of this unit with the line's process, so two lines can
                // share one object, as both deboning lines of pigs do. Without a match the column
                // stays absent.
                for (const CostObject &o : objects_)
                    if (o.unit == u.code && o.process == d.process) {
                        object = num(o.key);
                        break;
                    }
                // Lines of a closed plant are inactive, and so is one slicing line at unit 11,
                // which gives the demo an inactive line in a running plant.
                const bool active = u.closedAtMonth == 0 && !(std::string(d.name) == "FATIADOS" && u.code == 11);
                lp({num(k), txt(d.name), num(u.code), object, num(active ? 1 : 0)});
                // A costing line gets a row in LINHA_INDUSTRIAL and a place in lines_, which gives
                // it a detail row in each period. Being inactive does not exclude it.
                if (d.costing) {
                    li({num(k), day(dateOf(2019, 1, 15) + rng.between(0, 900))});
                    lines_[u.code].push_back(k);
                }
            }
        }
    }

    // ------------------------------------------------ allocation groups
    void allocationGroups()
    {
        Prng rng(707);
        // Definition of one allocation group: the account whose cost it spreads, how, and to which
        // objects. Its position in the list plus 1 is its key.
        struct GroupDef {
            std::string name;
            const char *account;
            const char *method;
            const char *measure;
            // When left blank, the active objects of a plant take part whatever their process,
            // except those of shipping.
            const char *process;  // cost objects that receive the group
            char state;           // 'F' closed, 'P' pending, 'X' pending with a unit slightly off, 'E' pending and empty
        };
        std::vector<GroupDef> defs = {
            {"RATEIO ENERGIA ELETRICA", "4.1.04.001", "DF", "P", "", 'F'},
            {"RATEIO VAPOR DA CALDEIRA", "4.1.04.002", "DF", "P", "CALDEIRA", 'F'},
            {"RATEIO TRATAMENTO DE EFLUENTES", "4.1.04.003", "DM", "P", "ESTACAO DE TRATAMENTO DE EFLUENTES", 'F'},
            {"RATEIO MANUTENCAO INDUSTRIAL", "4.1.04.004", "DF", "P", "MANUTENCAO", 'F'},
            {"RATEIO DEPRECIACAO INDUSTRIAL", "4.1.04.005", "DF", "P", "", 'P'},
            {"RATEIO AMONIA E REFRIGERACAO", "4.1.04.006", "DM", "P", "REFRIGERACAO", 'X'},
            {"RATEIO INSPECAO SANITARIA", "4.1.04.007", "DF", "V", "", 'E'},
            {"RATEIO SUPERVISAO DE PRODUCAO", "4.1.04.010", "DF", "P", "", 'P'},
        };
        // Eight further groups per unit of scale above 1. They are appended, so the fixed numbers
        // the cost objects use keep their meaning.
        const int more = scale_ > 1 ? static_cast<int>(std::lround(8 * (scale_ - 1))) : 0;
        for (int i = 0; i < more; ++i)
            defs.push_back({"RATEIO COMPLEMENTAR " + std::to_string(i + 1), "4.1.04.008", "DF", "P", "", 'P'});

        auto gr = out("KORVA_CST", "GRUPO_RATEIO",
                      {"ID_GRUPO_RATEIO", "DESCRICAO", "CODIGO_CONTA_CONTABIL", "METODO_RATEIO", "UNIDADE_MEDIDA",
                       "ORDEM_CALCULO", "SITUACAO", "USUARIO_FECHAMENTO", "PERCENTUAL_DISTRIBUIR"});
        auto di = out("KORVA_CST", "GRUPO_RATEIO_DISTRIBUICAO",
                      {"ID_GRUPO_RATEIO_DISTRIBUICAO", "ID_GRUPO_RATEIO", "ID_UNIDADE", "CODIGO_OBJETO_CUSTO",
                       "VALOR_DISTRIBUICAO"});
        std::int64_t dkey = 0;
        for (std::size_t g = 0; g < defs.size(); ++g) {
            const GroupDef &d = defs[g];
            const int id = static_cast<int>(g + 1);
            const bool closed = d.state == 'F';
            // at() throws for a classification that is not an analytic account of company 1, where
            // [] would have booked the group on key 0. States X and E are written as P: they
            // differ from a pending group in their distribution, not in their status.
            gr({num(id), txt(d.name), num(accountKey_.at(d.account)), txt(d.method), txt(d.measure),
                num(id), txt(closed ? "F" : "P"), closed ? txt("ANA.SILVA") : Value(), num(100)});
            // The group is left without shares, which is the case of a pending group nobody has
            // filled in.
            if (d.state == 'E') continue;
            bool skewed = false;
            for (const UnitDef &u : kUnits) {
                // Closed plants and those that produce nothing receive no shares.
                if (u.closedAtMonth || !(u.pig || u.cattle || u.industry)) continue;
                std::vector<const CostObject *> targets;
                for (const CostObject &o : objects_) {
                    if (o.unit != u.code || !o.active) continue;
                    const bool industrialObject = o.process != "EXPEDICAO";
                    if (*d.process ? o.process == d.process : industrialObject) targets.push_back(&o);
                }
                if (targets.empty()) continue;
                // Two to four objects, or fewer if the plant has fewer. A plant with one matching
                // object gives it the whole 100 percent, because the loop below then draws
                // nothing.
                const std::size_t n = std::min<std::size_t>(targets.size(), static_cast<std::size_t>(rng.between(2, 4)));
                const auto chosen = rng.sample(targets.size(), n);
                // Shares in quarters of a percent: they add up to exactly 100 in binary
                // floating point too, and the closing check compares the sum exactly.
                std::vector<int> quarters;
                // 400 quarters of a percent are 100 percent. Each draw takes at least 40, that is
                // 10 percent, and normally at most half of what is left: 150, then 100, leaves
                // 150, written as 37.5, 25 and 37.5.
                int left = 400;
                for (std::size_t i = 0; i + 1 < chosen.size(); ++i) {
                    const int q = rng.between(40, std::max(41, left / 2));
                    quarters.push_back(q);
                    left -= q;
                }
                // The last object takes the rest, which makes the sum exact. With at most four
                // objects the rest stays at 50 or more, so no share is zero or negative.
                quarters.push_back(left);
                if (d.state == 'X' && !skewed) {  // a typing slip: this unit adds up to 99.75
                    quarters.back() -= 1;
                    // Limits the slip to the first plant of the group; the others still add up to
                    // 100.
                    skewed = true;
                }
                for (std::size_t i = 0; i < chosen.size(); ++i)
                    di({num(++dkey), num(id), num(u.code), num(targets[chosen[i]]->key), num(quarters[i] / 4.0)});
            }
        }
        last_["KORVA_CST.GRUPO_RATEIO"] = static_cast<std::int64_t>(defs.size());
        last_["KORVA_CST.GRUPO_RATEIO_DISTRIBUICAO"] = dkey;
    }

    // ------------------------------------------------ markets
    void markets()
    {
        // Keys are positions, and periods() picks markets by number: 1 and 2 are domestic, 3 and
        // above are exports. The last one is inactive and is not used by a unit.
        auto me = out("KORVA_CST", "MERCADO", {"ID_MERCADO", "DESCRICAO", "TIPO_MERCADO", "ATIVO"});
        const std::vector<std::tuple<const char *, const char *, int>> m = {
            {"MERCADO INTERNO", "I", 1},           {"MERCADO INTERNO - FOOD SERVICE", "I", 1},
            {"EXPORTACAO CHINA", "E", 1},          {"EXPORTACAO HONG KONG", "E", 1},
            {"EXPORTACAO JAPAO", "E", 1},          {"EXPORTACAO UNIAO EUROPEIA", "E", 1},
            {"EXPORTACAO CHILE", "E", 1},          {"EXPORTACAO ORIENTE MEDIO", "E", 1},
            {"EXPORTACAO RUSSIA", "E", 0},
        };
        for (std::size_t i = 0; i < m.size(); ++i)
            me({num(static_cast<int>(i + 1)), txt(std::get<0>(m[i])), txt(std::get<1>(m[i])), num(std::get<2>(m[i]))});
        last_["KORVA_CST.MERCADO"] = static_cast<std::int64_t>(m.size());
    }

    // ------------------------------------------------ periods and their details
    void periods()
    {
        Prng rng(808);
        // The column list of BASE_CUSTO is put together in three parts, and the row further down
        // is filled in the same three parts. The order has to agree value by value, since the
        // width check notices a missing value but not a swapped one.
        std::vector<std::string> cols = {"ID_BASE_CUSTO", "ID_UNIDADE", "ID_UNIDADE_ABATE", "PERIODO", "DATA_INICIAL",
                                         "DATA_FINAL", "DIAS_PRODUCAO", "DIAS_PRODUCAO_ABATE", "DIAS_PRODUCAO_REVENDA"};
        const std::vector<std::string> processes = {"ABATE", "MIUDOS", "DESOSSA", "TENDAL", "SUBPRODUTO", "INDUSTRIALIZADO",
                                                    "REVENDA"};
        // Two columns per process, MOD before CIF; the pairs of figure() calls below follow the
        // order of `processes`.
        for (const std::string &p : processes) {
            cols.push_back("MOD_" + p);
            cols.push_back("CIF_" + p);
        }
        for (const char *c : {"ADMINISTRATIVO", "FRETE", "FRETE_EXPORTACAO", "FRETE_COMPRA", "DESPESA_EXPORTACAO",
                              "PROCESSO_EXPORTACAO", "SEGURO_CARGA", "COMISSAO_COMPRA", "MARGEM_SEGURANCA",
                              "APROVEITAMENTO_ABATE", "APROVEITAMENTO_DESOSSA", "RASTREABILIDADE",
                              "PRECO_MEDIO_INICIAL", "PRECO_MEDIO_FINAL", "CRITERIO_MP", "CRITERIO_MOD", "CRITERIO_CIF",
                              "CRITERIO_DATA_OP", "CRITERIO_RATEIO", "CRITERIO_RECEITA", "CRITERIO_MIUDOS",
                              "CRITERIO_APURACAO_ABATE", "VALIDACAO_ACERTO_PENDENTE", "MODO_CUSTO_INDIRETO",
                              "EXIBE_RENDIMENTO_ABATE", "CUSTO_EMBALAGEM", "TIPO_FECHAMENTO", "DATA_APURACAO",
                              "USUARIO_APURACAO"})
            cols.push_back(c);
        auto bc = out("KORVA_CST", "BASE_CUSTO", cols);
        auto bl = out("KORVA_CST", "BASE_CUSTO_LINHA",
                      {"ID_BASE_CUSTO_LINHA", "ID_BASE_CUSTO", "ID_LINHA", "MOD_LINHA", "CIF_LINHA",
                       "DIAS_PRODUCAO_LINHA", "ADMINISTRATIVO"});
        auto bm = out("KORVA_CST", "BASE_CUSTO_MERCADO",
                      {"ID_BASE_CUSTO_MERCADO", "ID_BASE_CUSTO", "ID_MERCADO", "ICMS", "PIS_COFINS", "OUTROS_TRIBUTOS",
                       "FRETE", "SEGURO_CARGA", "DESPESA_EXPORTACAO", "PROCESSO_EXPORTACAO", "COMISSAO"});
        auto pm = out("KORVA_CST", "PRODUTO_MERCADO",
                      {"ID_PRODUTO_MERCADO", "ID_BASE_CUSTO", "ID_MERCADO", "ID_PRODUTO", "ICMS_DEB", "ICMS_CRE",
                       "COMISSAO", "PIS_COFINS", "INCLUIR_FRETE", "INCLUIR_ADMINISTRACAO", "ID_FICHA_TECNICA",
                       "RENDIMENTO_PADRAO", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO", "PROCESSO_EXPORTACAO",
                       "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RECEITA", "CRITERIO_RATEIO"});
        auto bg = out("KORVA_CST", "BASE_CUSTO_GRUPO",
                      {"ID_BASE_CUSTO_GRUPO", "ID_BASE_CUSTO", "ID_MERCADO", "CODIGO_FAMILIA", "CODIGO_GRUPO",
                       "ICMS_DEB", "ICMS_CRE", "PIS_COFINS", "OUTROS_TRIBUTOS", "FRETE", "DESPESA_EXPORTACAO",
                       "PROCESSO_EXPORTACAO", "COMISSAO", "MOD", "CIF", "ADMINISTRATIVO", "CRITERIO_RATEIO",
                       "CRITERIO_RECEITA"});
        auto bu = out("KORVA_CST", "BASE_CUSTO_UF", {"ID_BASE_CUSTO_UF", "ID_BASE_CUSTO", "UF", "APROVEITAMENTO_CREDITO"});
        auto br = out("KORVA_CST", "BASE_CUSTO_REFERENCIA",
                      {"ID_BASE_CUSTO_REFERENCIA", "ID_BASE_CUSTO", "ID_PRODUTO", "PRECO_UNITARIO"});
        auto cu = out("KORVA_CST", "CUSTEIO",
                      {"ID_CUSTEIO", "ID_UNIDADE", "DATA_INICIAL", "DATA_FINAL", "SITUACAO", "DATA_GERACAO",
                       "USUARIO_GERACAO", "DATA_FECHAMENTO", "USUARIO_FECHAMENTO"});

        // Keys run on over all units and periods, so they are declared outside both loops.
        std::int64_t kPeriod = 0, kLine = 0, kMarket = 0, kProduct = 0, kGroup = 0, kUf = 0, kRef = 0, kRun = 0;
        const std::vector<std::string> calculators = {"ANA.SILVA", "JOAO.PEREIRA"};

        for (const UnitDef &u : kUnits) {
            if (!u.parameters) continue;
            const bool slaughter = u.pig || u.cattle;
            // Decides how cost figures are expressed: amounts per kilogram, or monthly totals for
            // units in mode CF.
            const bool perKg = std::string(u.mode) != "CF";
            // What the unit trades and the products it prices, fixed for its whole chain.
            std::vector<int> unitMarkets = {1, 2};
            if (u.pig) unitMarkets.insert(unitMarkets.end(), {3, 4, 5, 7});
            if (u.cattle) unitMarkets.insert(unitMarkets.end(), {3, 6, 8});
            // Cattle and pigs both add market 3, so the duplicates must go, and unique() removes
            // neighbours only. The sorted order also puts the first export market at index 2.
            std::sort(unitMarkets.begin(), unitMarkets.end());
            unitMarkets.erase(std::unique(unitMarkets.begin(), unitMarkets.end()), unitMarkets.end());
            // A kind may be listed twice, for instance kOffal in a plant with both species. That
            // does no harm, because productsOf() merely tests for membership.
            std::vector<Kind> kinds;
            if (u.pig) kinds.insert(kinds.end(), {kPork, kOffal, kByProduct});
            if (u.cattle) kinds.insert(kinds.end(), {kBeef, kOffal, kByProduct});
            if (u.industry) kinds.push_back(kIndustrial);
            if (u.resale) kinds.insert(kinds.end(), {kResale, kPork, kIndustrial});
            const std::vector<const Product *> pool = productsOf(kinds);
            // Picked once per unit, outside the chain, so that the same products are priced in
            // each period and their prices can be compared over time.
            const auto refPick = rng.sample(pool.size(), static_cast<std::size_t>(scaled(80)));
            const auto excPick = rng.sample(pool.size(), static_cast<std::size_t>(scaled(8)));
            std::vector<std::pair<int, int>> famGroups;
            for (const Product *p : pool) {
                const Template &t = kTemplates[static_cast<std::size_t>(p->templ)];
                if (t.matFamily && t.matGroup) famGroups.emplace_back(t.matFamily, t.matGroup);
            }
            std::sort(famGroups.begin(), famGroups.end());
            // The distinct material groups the unit's products belong to, from which the group
            // exceptions are drawn.
            famGroups.erase(std::unique(famGroups.begin(), famGroups.end()), famGroups.end());
            const std::vector<std::string> ufs = {"SC", "PR", "RS", "SP", "MG", "GO", "MS", "MT"};
            const auto ufPick = rng.sample(ufs.size(), static_cast<std::size_t>(rng.between(4, 6)));
            // base[r] belongs to refPick[r], and the price loop below depends on the two having
            // the same order.
            std::vector<double> base;  // reference price of each picked product at the chain's start
            for (std::size_t i : refPick)
                base.push_back(kTemplates[static_cast<std::size_t>(pool[i]->templ)].price * rng.between(0.9, 1.15));

            // The chain: monthly periods from the start month; Videira's older half went two months at a time.
            const int months = chainMonths(u);
            Month m = kOpenMonth.plus(-(months - 1));
            // A closed plant's chain ends at its closing month, before the open month, so it has
            // closed periods and no open one.
            const Month stop = u.closedAtMonth ? kOpenMonth.plus(-u.closedAtMonth) : kOpenMonth;
            struct Span {
                long from, to;  // to < 0 for the open period
            };
            std::vector<Span> chain;
            const Month start = m;
            const auto monthsBetween = [](Month a, Month b) { return (b.y - a.y) * 12 + (b.m - a.m); };
            while (monthsBetween(m, stop) >= 0) {
                const bool isOpenMonth = m.y == kOpenMonth.y && m.m == kOpenMonth.m;
                int length = 1;
                // Periods of two months in the first half of unit 3's chain. With 12 months the
                // offsets 0, 2 and 4 pass the test, since 5 < 6, and offset 6 does not: three
                // double periods and then six single months.
                if (u.code == 3 && monthsBetween(start, m) + 1 < months / 2) length = 2;
                const Month end = m.plus(length - 1);
                if (isOpenMonth)
                    chain.push_back({m.first(), -1});
                else
                    chain.push_back({m.first(), end.last()});
                // The next period begins the month after this one ends, so the chain has neither
                // gaps nor overlaps.
                m = end.plus(1);
            }

            for (std::size_t pi = 0; pi < chain.size(); ++pi) {
                const Span &s = chain[pi];
                const bool open = s.to < 0;
                // The open period has no end date in its row, but counting days needs one, so the
                // end of the open month is used here.
                const long to = open ? Month{kOpenMonth.y, kOpenMonth.m}.last() : s.to;
                const std::size_t closedAfter = chain.size() - pi - 1;  // periods after this one
                // The two most recent closed periods of a running plant are not calculated yet.
                const bool calculated = !open && (u.closedAtMonth || closedAfter > 2);
                // Prices rise 0.45 percent per period, counted in periods and not in months: the
                // thirteenth is about 5.5 percent above the first.
                const double inflation = std::pow(1.0045, static_cast<double>(pi));
                // An amount with the inflation of the period and a deviation of up to 5 percent
                // either way.
                auto money = [&](double v) { return roundTo(v * inflation * rng.between(0.95, 1.05), 4); };
                // Gives one cost figure in the unit's way of expressing it, to 4 decimals per
                // kilogram or 2 for a monthly total, and an absent value where the activity does
                // not exist at the plant.
                auto figure = [&](bool applies, double perKgValue, double monthly) -> Value {
                    if (!applies) return Value();
                    return num(perKg ? money(perKgValue) : roundTo(money(monthly), 2));
                };
                int weekdays = 0, saturdays = 0;
                for (long d = s.from; d <= to; ++d) {
                    const int wd = weekday(d);
                    if (wd < 5) ++weekdays;
                    if (wd == 5) ++saturdays;
                }
                int y = 0, mo = 0, dd = 0;
                {
                    DateTime start{static_cast<double>(s.from)};
                    int h, mi, se, ms;
                    start.toParts(y, mo, dd, h, mi, se, ms);
                }
                char periodo[16];
                // Named after the month it begins in, so a two-month period carries the first of
                // its months.
                std::snprintf(periodo, sizeof periodo, "%02d/%04d", mo, y);
                const std::int64_t id = ++kPeriod;
                const double yield = u.cattle ? rng.between(52.5, 55.5) : rng.between(77.0, 79.5);

                // Slaughter works half of the Saturdays, rounded down: December 2025 has 23
                // weekdays and 4 Saturdays, which gives 25 slaughter days against 23 production
                // days.
                Row row = {num(id), num(u.code), u.slaughterUnit ? num(u.slaughterUnit) : Value(), txt(periodo),
                           day(s.from), open ? Value() : day(s.to), num(weekdays),
                           slaughter ? num(weekdays + saturdays / 2) : Value(), u.resale ? num(weekdays) : Value()};
                // Cattle cost more to slaughter than pigs. In the slaughter pair the factor
                // applies to both ways of expressing the figure, in the deboning pair to the one
                // per kilogram.
                const double cattle = u.cattle ? 1.7 : 1.0;
                row.push_back(figure(slaughter, 0.19 * cattle, 410000 * cattle));
                row.push_back(figure(slaughter, 0.12 * cattle, 260000 * cattle));
                row.push_back(figure(slaughter, 0.26, 95000));
                row.push_back(figure(slaughter, 0.15, 61000));
                row.push_back(figure(slaughter, 0.44 * cattle, 520000));
                row.push_back(figure(slaughter, 0.21 * cattle, 240000));
                row.push_back(figure(slaughter, 0.05, 38000));
                row.push_back(figure(slaughter, 0.03, 22000));
                row.push_back(figure(slaughter, 0.08, 45000));
                row.push_back(figure(slaughter, 0.06, 31000));
                row.push_back(figure(u.industry, 0.86, 780000));
                row.push_back(figure(u.industry, 0.54, 455000));
                row.push_back(figure(u.resale, 0.06, 52000));
                row.push_back(figure(u.resale, 0.04, 33000));
                row.push_back(figure(true, 0.12, 190000));                       // ADMINISTRATIVO
                row.push_back(num(roundTo(money(0.22), 4)));                     // FRETE
                row.push_back(slaughter ? num(roundTo(money(0.38), 4)) : Value());  // FRETE_EXPORTACAO
                row.push_back(slaughter ? num(roundTo(money(0.09), 4)) : Value());  // FRETE_COMPRA
                row.push_back(slaughter ? num(roundTo(money(0.15), 4)) : Value());  // DESPESA_EXPORTACAO
                row.push_back(slaughter ? num(roundTo(money(0.04), 4)) : Value());  // PROCESSO_EXPORTACAO
                row.push_back(num(roundTo(rng.between(0.10, 0.30), 2)));         // SEGURO_CARGA %
                row.push_back(slaughter ? num(roundTo(rng.between(0.5, 2.0), 2)) : Value());  // COMISSAO_COMPRA %
                row.push_back(num(roundTo(rng.between(1.0, 3.0), 2)));           // MARGEM_SEGURANCA %
                row.push_back(slaughter ? num(roundTo(yield, 2)) : Value());
                row.push_back(slaughter ? num(roundTo(rng.between(70.0, 74.0), 2)) : Value());
                row.push_back(num(roundTo(money(0.012), 4)));                    // RASTREABILIDADE
                row.push_back(num(1));                                           // PRECO_MEDIO_INICIAL
                // The last day of the averaging range, counted from the period's first day as 1,
                // so it equals the length of the period: 31 for December.
                row.push_back(num(to - s.from + 1));                             // PRECO_MEDIO_FINAL
                // The remaining criteria in column order, from CRITERIO_MP to TIPO_FECHAMENTO. The
                // unit's mode, stored here, is the one that decided between per-kilogram and
                // monthly figures.
                row.insert(row.end(), {num(1), num(2), num(2), txt("P"), num(1), num(1), num(slaughter ? 2 : 1),
                                       num(1), num(1), txt(u.mode), num(slaughter ? 1 : 0), num(1), txt("M")});
                // Date and user of the calculation go together: both are filled or both absent.
                if (calculated) {
                    row.push_back(stamp(to + rng.between(3, 8), rng.between(19, 23), rng.between(0, 59)));
                    row.push_back(txt(calculators[static_cast<std::size_t>(rng.below(calculators.size()))]));
                } else {
                    row.push_back(Value());
                    row.push_back(Value());
                }
                // The period goes in before its lines, markets, states and prices, which all carry
                // its key.
                bc(row);

                for (std::int64_t line : lines_[u.code]) {
                    bl({num(++kLine), num(id), num(line), figure(true, rng.between(0.05, 0.6), rng.between(40000, 260000)),
                        figure(true, rng.between(0.03, 0.35), rng.between(20000, 150000)), num(weekdays),
                        figure(true, rng.between(0.01, 0.08), rng.between(5000, 30000))});
                }
                for (int market : unitMarkets) {
                    // Exports have no ICMS and no PIS/COFINS, but carry the export expense columns
                    // that stay absent on the domestic markets.
                    const bool exportMarket = market >= 3;
                    bm({num(++kMarket), num(id), num(market), num(exportMarket ? 0.0 : 12.0), num(exportMarket ? 0.0 : 9.25),
                        num(roundTo(rng.between(0.0, 0.8), 2)), num(roundTo(money(exportMarket ? 0.41 : 0.24), 4)),
                        num(roundTo(rng.between(0.08, 0.25), 2)),
                        exportMarket ? num(roundTo(money(0.15), 4)) : Value(),
                        exportMarket ? num(roundTo(money(0.04), 2)) : Value(), num(roundTo(rng.between(0.5, 3.0), 2))});
                    // Exceptions on the domestic market and the first export market only.
                    if (market != 1 && market != unitMarkets[std::min<std::size_t>(2, unitMarkets.size() - 1)]) continue;
                    // For a slaughtering plant the test above lets through market 1 and market 3.
                    // A unit with just markets 1 and 2 has no index 2; the min() brings it down to
                    // 1, so its exceptions fall on both markets.
                    for (std::size_t e : excPick) {
                        const Product *p = pool[e];
                        // Zero for exports and for products of ICMS group 5, 7 for the others.
                        const double icms = exportMarket ? 0.0 : kTemplates[static_cast<std::size_t>(p->templ)].icms == 5 ? 0.0 : 7.0;
                        // Most overrides are filled by chance, so that rows mix own values with
                        // absent ones. Whoever reads them has to cope with each column being
                        // absent by itself.
                        pm({num(++kProduct), num(id), num(market), num(p->key), num(icms),
                            rng.chance(0.3) ? num(roundTo(rng.between(3.0, 12.0), 2)) : Value(),
                            num(roundTo(rng.between(0.5, 3.5), 2)), num(exportMarket ? 0.0 : 9.25),
                            num(rng.chance(0.8) ? 1 : 0), num(rng.chance(0.7) ? 1 : 0),
                            rng.chance(0.2) ? num(rng.between(1000, 9999)) : Value(),
                            rng.chance(0.3) ? num(roundTo(rng.between(60.0, 98.0), 2)) : Value(),
                            Value(), rng.chance(0.5) ? num(roundTo(money(0.3), 4)) : Value(),
                            exportMarket ? num(roundTo(money(0.15), 4)) : Value(),
                            exportMarket ? num(roundTo(money(0.04), 4)) : Value(),
                            rng.chance(0.4) ? figure(true, 0.3, 25000) : Value(),
                            rng.chance(0.4) ? figure(true, 0.2, 15000) : Value(),
                            rng.chance(0.3) ? figure(true, 0.1, 8000) : Value(),
                            rng.chance(0.2) ? num(rng.between(1, 3)) : Value(),
                            rng.chance(0.2) ? num(rng.between(1, 3)) : Value()});
                    }
                    // Between 2 and 4 groups, limited by how many the unit has. Drawn anew for
                    // each period and market, unlike the product exceptions, which stay the same
                    // along the chain.
                    const auto fg = rng.sample(famGroups.size(), std::min<std::size_t>(famGroups.size(),
                                                                                       static_cast<std::size_t>(rng.between(2, 4))));
                    for (std::size_t f : fg) {
                        bg({num(++kGroup), num(id), num(market), num(famGroups[f].first), num(famGroups[f].second),
                            num(exportMarket ? 0.0 : 7.0), Value(), num(exportMarket ? 0.0 : 9.25),
                            rng.chance(0.3) ? num(roundTo(rng.between(0.1, 1.0), 2)) : Value(),
                            num(roundTo(money(exportMarket ? 0.4 : 0.25), 4)),
                            exportMarket ? num(roundTo(money(0.15), 4)) : Value(),
                            exportMarket ? num(roundTo(money(0.04), 4)) : Value(), num(roundTo(rng.between(0.5, 3.0), 2)),
                            rng.chance(0.4) ? figure(true, 0.3, 25000) : Value(),
                            rng.chance(0.4) ? figure(true, 0.2, 15000) : Value(),
                            rng.chance(0.3) ? figure(true, 0.1, 8000) : Value(), Value(), Value()});
                    }
                }
                for (std::size_t ui : ufPick) {
                    const std::string &uf = ufs[ui];
                    // The three southern states use the credit in full, the others between 60 and
                    // 95 percent.
                    const double use = uf == "SC" || uf == "PR" || uf == "RS" ? 100.0 : roundTo(rng.between(60.0, 95.0), 2);
                    bu({num(++kUf), num(id), txt(uf), num(use)});
                }
                for (std::size_t r = 0; r < refPick.size(); ++r) {
                    // The starting price with the period's inflation and up to 3 percent of noise:
                    // 20.00 at the start is around 21.11 in the thirteenth period before the
                    // noise.
                    const double price = roundTo(base[r] * inflation * rng.between(0.97, 1.03), 2);
                    br({num(++kRef), num(id), num(pool[refPick[r]]->key), num(price)});
                }

                // Costing runs: every calculated period closed its last run; the newest
                // periods only have runs generated; the open one may have a preview.
                int generated = 0, closed = 0;
                // One to three runs for a calculated period, none to two for a closed one awaiting
                // calculation, and none or one for the open period.
                if (calculated) {
                    generated = rng.between(1, 3);
                    closed = 1;
                } else if (!open) {
                    generated = rng.between(0, 2);
                } else {
                    generated = rng.chance(0.5) ? 1 : 0;
                }
                for (int g = 0; g < generated; ++g) {
                    // Only the last run of a calculated period is closed; the runs before it stay
                    // generated, as attempts that were repeated.
                    const bool isClosed = g == generated - 1 && closed;
                    // Runs are two days apart, starting the day after the period ends. The open
                    // period's run is dated ten days after its start, since its end has not come
                    // yet.
                    const long when = (open ? s.from + 10 : to + 1) + g * 2;
                    cu({num(++kRun), num(u.code), day(s.from), day(to), txt(isClosed ? "F" : "G"),
                        stamp(when, rng.between(7, 22), rng.between(0, 59)),
                        txt(calculators[static_cast<std::size_t>(rng.below(calculators.size()))]),
                        isClosed ? stamp(when + 4, rng.between(8, 18), rng.between(0, 59)) : Value(),
                        isClosed ? txt("ANA.SILVA") : Value()});
                }
            }
        }
        // The counters hold the last key given out in each table, which is what the sequences have
        // to continue from.
        last_["KORVA_CST.BASE_CUSTO"] = kPeriod;
        last_["KORVA_CST.BASE_CUSTO_LINHA"] = kLine;
        last_["KORVA_CST.BASE_CUSTO_MERCADO"] = kMarket;
        last_["KORVA_CST.PRODUTO_MERCADO"] = kProduct;
        last_["KORVA_CST.BASE_CUSTO_GRUPO"] = kGroup;
        last_["KORVA_CST.BASE_CUSTO_UF"] = kUf;
        last_["KORVA_CST.BASE_CUSTO_REFERENCIA"] = kRef;
        last_["KORVA_CST.CUSTEIO"] = kRun;
    }

    // ------------------------------------------------ users and rights
    void users()
    {
        auto us = out("KORVA", "USUARIO", {"USUARIO", "NOME", "EMAIL", "CODIGO_EMPRESA", "ATIVO"});
        auto dr = out("KORVA", "DIREITO_USUARIO", {"USUARIO", "NO_INSERT", "NO_UPDATE", "NO_DELETE"});
        for (const DemoUser &u : kUsers) {
            std::string mail = u.login;
            // Lowers the ASCII letters by hand and leaves the dot alone, independent of the
            // locale. It is enough because the logins have no accented letters.
            for (char &c : mail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            mail += u.company >= 10 ? "@pampaverde.com.br" : "@coxilha.com.br";
            us({txt(u.login), txt(u.name), txt(mail), num(u.company), num(u.active)});
            // A negative first right means no row at all, so the demo also covers a user whose
            // rights were never entered.
            if (u.rights[0] >= 0) dr({txt(u.login), num(u.rights[0]), num(u.rights[1]), num(u.rights[2])});
        }
    }

    void sequences()
    {
        // Sets each sequence of the catalog to the highest key of its table, so that rows added
        // later do not collide with the demo's. A table whose step left nothing in last_ gets 0.
        for (const Sequence &s : catalog().sequences) {
            const auto it = last_.find(s.schema + "." + s.table);
            w_.setSequence(s, it == last_.end() ? 0 : it->second);
        }
    }

    // Held by reference, so the writer has to outlive the generator and the inserters opened on
    // it.
    RowWriter &w_;
    double scale_;
    std::map<std::string, std::int64_t> counts_;
    std::map<std::string, std::int64_t> last_;  // highest key per table with a sequence
    // Indexed by family and then group, each its number minus 1.
    std::vector<std::vector<int>> pcpGroupKey_;
    std::vector<Product> products_;
    std::vector<CostObject> objects_;
    std::map<std::string, std::int64_t> accountKey_;  // analytic accounts of company 1 by classification
    std::map<int, std::vector<std::int64_t>> lines_;  // costing lines per unit
    // Owns the texts that the extra accounts point into, so it must not change while those
    // accounts are in use.
    std::vector<std::string> extraNames_;
};

}  // namespace

// Logins in the order of kUsers, the inactive user included.
std::vector<std::string> demoLogins()
{
    std::vector<std::string> logins;
    for (const DemoUser &u : kUsers) logins.emplace_back(u.login);
    return logins;
}

// 20000 products at scale 1 and at least 200 at small scales: 0.005 would give 100 and is raised
// to 200. products() takes its number from here, so the two agree.
std::int64_t demoProductCount(double scale) { return std::max<std::int64_t>(200, std::llround(20000 * scale)); }

// Entry point of the demo data: checks the scale, then runs a fresh Generator and returns its row
// counts by qualified table name. The base rows of the ERP are not part of it; writeBaseData()
// writes those.
std::map<std::string, std::int64_t> writeDemoData(RowWriter &writer, const DemoOptions &options)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers;
    // `scale <= 0` would let NaN through.
    if (!(options.scale > 0)) throw std::invalid_argument("the scale must be a positive number");
    Generator g(writer, options.scale);
    return g.run();
}

}  // namespace korva::erpdb
