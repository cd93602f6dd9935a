// The shared library as a host sees it: opened by path, every entry found by
// name, and nothing but the entries and the native functions in its dynamic
// symbol table.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Compared for equality with the library's symbol table, so an entry added to or dropped from the
// library has to change here too. The spelling is what dlsym looks up, leading underscores
// included.
const std::set<std::string> kEntries = {
    // frame, kernel, utilities
    "chisq", "randtype", "_lngamma", "lnfactt", "testfn1", "_binomial_rnd", "_mvn_rnd",
    "_mnv_pdf", "perms", "sumsq", "product", "testfn",
    // two-sample Kolmogorov-Smirnov and Brown-Mood median tests
    "psmirnov2x", "ks_mc", "mb_exact", "mb_mc",
    // Kruskal-Wallis and Friedman
    "kw_exact", "kw_mc", "friedman_exact", "friedman_mc",
    // contingency tables
    "fisher_mc", "exact_ct",
    // Fisher's exact test
    "fexact",
    // goodness of fit, Mann-Whitney
    "chisq_exact", "chisq_mc", "mw_exact", "mw_mc",
};

// The native face, <tarvik/api.h>.
const std::set<std::string> kNative = {
    "tarvik_version_number", "tarvik_version_string", "tarvik_status_name",
    "tarvik_options_init", "tarvik_result_init", "tarvik_chisquare", "tarvik_fisher_exact",
    "tarvik_fisher_exact_2x2_many", "tarvik_table_2xc", "tarvik_mannwhitneyu", "tarvik_kruskal",
    "tarvik_friedman", "tarvik_ks_2samp", "tarvik_median_test",
};

// The defined global symbols of an ELF64 shared object's .dynsym.
std::set<std::string> exported_symbols(const std::string& path) {
  // A path that cannot be opened gives an empty image, which the size check then rejects.
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(file)), {});
  if (image.size() < sizeof(Elf64_Ehdr)) throw std::runtime_error("not an ELF file");
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("not an ELF64 file");
  }
  // Entry i of the section header table lies e_shentsize bytes after the one before it. The header
  // is copied out with memcpy because a file offset promises no alignment for an Elf64_Shdr.
  auto section = [&](std::size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, image.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  std::set<std::string> names;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynsym = section(i);
    // Only the dynamic symbol table matters to a host; names in an ordinary .symtab are passed
    // over.
    if (dynsym.sh_type != SHT_DYNSYM) continue;
    // In a symbol table's header, sh_link is the index of the section holding its strings.
    const Elf64_Shdr strtab = section(dynsym.sh_link);
    for (std::size_t k = 0; k < dynsym.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, image.data() + dynsym.sh_offset + k * sizeof sym, sizeof sym);
      const int binding = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are imports from other libraries. Weak definitions count as exports
      // because the dynamic linker resolves them as well.
      if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
      // st_name is a byte offset into the string table, and the name runs to its terminating zero.
      names.insert(image.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

TEST(Loader, ExportsExactlyTheEntriesAndTheNativeFunctions) {
  std::set<std::string> expected = kEntries;
  expected.insert(kNative.begin(), kNative.end());
  // Set equality fails both on a missing name and on a stray one, such as a helper left with
  // default visibility.
  EXPECT_EQ(exported_symbols(TARVIK_LIBRARY_PATH), expected);
}

TEST(Loader, EveryEntryResolvesAndAnswers) {
  // RTLD_NOW binds every undefined symbol at load, so a missing dependency fails here and not in a
  // later call.
  void* handle = dlopen(TARVIK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const auto& name : kEntries) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
  for (const auto& name : kNative) EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;

  using Chisq = int(const double*, const double*, const double*, double*);
  auto* chisq = reinterpret_cast<Chisq*>(dlsym(handle, "chisq"));
  // Ten observations expect 5, 3 and 2, so the statistic is 0/5 + 9/3 + 9/2 = 7.5. Even the number
  // of cells is passed as a pointer to double.
  const double observed[] = {5, 0, 5}, proportions[] = {0.5, 0.3, 0.2}, k = 3;
  double statistic = 0;
  EXPECT_EQ(chisq(observed, proportions, &k, &statistic), 0);
  EXPECT_DOUBLE_EQ(statistic, 7.5);

  auto* testfn = reinterpret_cast<int (*)()>(dlsym(handle, "testfn"));
  EXPECT_EQ(testfn(), 0);
  dlclose(handle);
}

}  // namespace
