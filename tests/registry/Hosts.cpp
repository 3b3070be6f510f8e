// Hosts that name no symbol of the library. A process loads it once, so each case runs by itself.
#include <Vek/Exception.h>
#include <Vek/NboAttrLog/Stream.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <link.h>

#include "tests/registry/Listing.h"
#include "tests/support/Wire.h"

namespace {

using Vek::IntrospectionReactor;
using Vek::VekType;

// The state that a complete registration leaves behind, whichever way the library got into the
// process. The size is asserted first, as comparisons with a wrong list of names would tell
// nothing.
void expectRegistered() {
  ASSERT_EQ(Listing::expectedTypeNames().size(), 34U);
  EXPECT_EQ(Listing::registered(), Listing::expected());
  EXPECT_EQ(Listing::ptpNamesOf(VekType::boundTypes()), Listing::expectedTypeNames());
  const auto port = VekType::find("Ptp::PortDS");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->name(), "PortDS");
  EXPECT_TRUE(port->hasGenericIfSupport());
  EXPECT_EQ(port->attr("portState")->id(), 264);
  EXPECT_EQ(port->attributeQ().front()->name(), "vekNboAttrLogSaForMsgChannel");
  EXPECT_EQ(port->attributeQ().front()->owner(), port.ptr());
}

// The type must be unknown beforehand, or the host would already contain the library and the test
// would prove nothing. Returns null on failure, and callers then print dlerror.
void* load() {
  EXPECT_FALSE(VekType::find("Ptp::PortDS"));
  return dlopen(PTP_LIBRARY, RTLD_NOW);
}

// Reads the library as an ELF file. The header gives the offset of the section table and the index
// of the section that holds the names; each section's sh_name is an offset into those names. The
// file must have the word size of this process, as ElfW picks the structures by it.
std::string sectionOfLibrary(const std::string& name) {
  std::ostringstream stream;
  stream << std::ifstream(PTP_LIBRARY, std::ios::binary).rdbuf();
  const std::string file = stream.str();
  const auto& header = *reinterpret_cast<const ElfW(Ehdr)*>(file.data());
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file.data() + header.e_shoff);
  const char* names = file.data() + sections[header.e_shstrndx].sh_offset;
  for (int i = 0; i < header.e_shnum; ++i) {
    if (name == names + sections[i].sh_name) {
      return file.substr(sections[i].sh_offset, sections[i].sh_size);
    }
  }
  return "(no such section)";
}

TEST(Host, Linked) {
  expectRegistered();
  EXPECT_THAT(Listing::ptpNamesOf(Vek::Entity::_fwkType()->derivedTypeQ()),
              testing::ElementsAre("Ptp::Config", "Ptp::CurrentDS", "Ptp::DefaultDS",
                                   "Ptp::ForeignMasterDS", "Ptp::HwConfig", "Ptp::HwIntfConfig",
                                   "Ptp::HwIntfStatus", "Ptp::HwStatus", "Ptp::HwTime",
                                   "Ptp::IntfConfig", "Ptp::IntfStatus", "Ptp::ParentDS",
                                   "Ptp::PortDS", "Ptp::Status", "Ptp::TimePropertiesDS"));

  // Each name goes in front of the earlier ones with its terminating zero, so A and B become
  // "B\0A\0". The section must hold the names in exactly that order.
  std::string reversed;
  for (const std::string& name : Listing::expectedTypeNames()) {
    reversed.insert(0, name + '\0');
  }
  EXPECT_EQ(sectionOfLibrary(".vek.type"), reversed);
}

TEST(Host, LoadsAndUnloads) {
  void* library = load();
  ASSERT_TRUE(library) << dlerror();
  // After dlclose the types must still be registered and usable; the last check even builds an
  // entity through one.
  dlclose(library);
  expectRegistered();
  EXPECT_EQ(VekType::find("Ptp::Config")->newEntity("config", nullptr)->name(), "config");
}

TEST(Host, NeverReady) {
  static int attempts = 0;
  // The counter only rises from 0, so the condition never holds. It is static because a lambda
  // without captures can then use it.
  IntrospectionReactor::global()->readinessIs([] { return ++attempts < 0; });
  ASSERT_TRUE(load()) << dlerror();
  EXPECT_EQ(attempts, 35);
  EXPECT_EQ(Listing::registered(), "");
  // Types are bound even though nothing was registered: they can be found by name, but have no
  // attributes yet.
  EXPECT_EQ(Listing::ptpNamesOf(VekType::boundTypes()), Listing::expectedTypeNames());
  EXPECT_FALSE(VekType::find("Ptp::PortDS")->attr("portState"));
  EXPECT_EQ(Listing::ptpNamesOf(Vek::Entity::_fwkType()->derivedTypeQ()).at(0), "Ptp::DefaultDS");
}

TEST(Host, ReadyLate) {
  static int attempts = 0;
  // Ready from the thirtieth question on. The count of exactly 30 after loading shows that the
  // question is not put again once it has been answered with yes.
  IntrospectionReactor::global()->readinessIs([] { return ++attempts >= 30; });
  void* library = load();
  ASSERT_TRUE(library) << dlerror();
  EXPECT_EQ(attempts, 30);
  expectRegistered();

  // The port's entries were filled before the registration ran.
  const auto cachedAttr = reinterpret_cast<const Vek::VekAttr* (*)(const VekType&, int)>(
      dlsym(library, "_ZN3Ptp8Registry10cachedAttrERKN3Vek7VekTypeEi"));
  // The function is looked up by its mangled name, so a change to its name, namespace or
  // parameters makes dlsym return null and stops the test here.
  ASSERT_TRUE(cachedAttr) << dlerror();
  const auto port = VekType::find("Ptp::PortDS");
  EXPECT_EQ(cachedAttr(*port, 264), port->attr("portState").ptr());
}

// A program that a link with --as-needed has left without the library.
TEST(Host, WithoutTheLibraryLearnsOnceWhyThePeersTypesAreUnknown) {
  // Three records of two unknown types arrive in one call, but only the first is reported. The
  // error names Ptp::Config, and neither the second type nor the repeated one adds another.
  const auto stream = Vek::make<Vek::NboAttrLog::Stream>();
  std::vector<std::string> errors;
  stream->errorHandlerIs([&](const std::exception& error) { errors.emplace_back(error.what()); });
  stream->receive(Support::Wire::orphan(3, "Ptp::Config", Support::Wire::text("c")) +
                  Support::Wire::orphan(5, "Ptp::Status", Support::Wire::text("s")) +
                  Support::Wire::orphan(7, "Ptp::Config", Support::Wire::text("d")));
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_THAT(errors[0], testing::StartsWith("orphan record of unknown type 'Ptp::Config': this "
                                             "process has no type Ptp::..., so the library"));
}

}  // namespace
