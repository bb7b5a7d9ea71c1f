// The registration script reader and the paths registration derives from the module's path.
#include <windows.h>

#include <gtest/gtest.h>

#include "module/registrar.h"
#include "module/registration.h"

namespace {

using qsm::RegistryKey;

// Feeds script text to the parser and checks the key tree it builds, then checks that malformed
// scripts are refused and how paths are derived from the module's path. This script covers a
// doubled quote, which stands for one quote, nested keys, both handling words and a named value.
TEST(RegistrationScript, ReadsKeysValuesAndHandling) {
    const std::wstring script = LR"(HKCR
{
    App.Thing.1 = s 'It''s a thing'
    {
        CLSID = s '{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}'
    }
    NoRemove CLSID
    {
        ForceRemove {B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B} = s 'Thing'
        {
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
})";
    std::vector<RegistryKey> keys;
    ASSERT_TRUE(qsm::ParseRegistrationScript(script, keys));
    // The HKCR root is not part of the result; the vector starts with its two child keys.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].name, L"App.Thing.1");
    EXPECT_EQ(keys[0].defaultData, L"It's a thing");
    ASSERT_EQ(keys[0].children.size(), 1u);
    EXPECT_EQ(keys[0].children[0].defaultData, L"{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}");
    EXPECT_EQ(keys[1].handling, RegistryKey::Handling::NoRemove);
    EXPECT_FALSE(keys[1].hasDefault);
    const RegistryKey& clsid = keys[1].children.at(0);
    EXPECT_EQ(clsid.name, L"{B7C20D93-5E4A-4F18-A6D2-91E8F3047C2B}");
    EXPECT_EQ(clsid.handling, RegistryKey::Handling::ForceRemove);
    // ThreadingModel is written with val, so it lands in the values of its key and not among the
    // children.
    ASSERT_EQ(clsid.children.size(), 2u);
    EXPECT_EQ(clsid.children[0].name, L"Programmable");
    EXPECT_FALSE(clsid.children[0].hasDefault);
    const RegistryKey& server = clsid.children[1];
    ASSERT_EQ(server.values.size(), 1u);
    EXPECT_EQ(server.values[0].name, L"ThreadingModel");
    EXPECT_EQ(server.values[0].data, L"Apartment");

    // The path is put in after parsing, so the apostrophe in it is not taken for the end of a
    // quoted string.
    qsm::SubstituteModulePath(keys, L"C:\\It's here\\x.dll");
    EXPECT_EQ(keys[1].children[0].children[1].defaultData, L"C:\\It's here\\x.dll");
}

// In order: empty text, another root, an open string, a missing type letter, a missing closing
// brace, a value directly under the root, text after the root block, and a key without a name.
TEST(RegistrationScript, RefusesMalformedScripts) {
    const wchar_t* scripts[] = {
        L"", L"HKLM { A = s 'b' }", L"HKCR { A = s 'unterminated }", L"HKCR { A = 'no type' }",
        L"HKCR { A { B }", L"HKCR { val X = s 'no key' }", L"HKCR { } trailing", L"HKCR { = s 'x' }",
    };
    for (const wchar_t* script : scripts) {
        std::vector<RegistryKey> keys;
        EXPECT_FALSE(qsm::ParseRegistrationScript(script, keys)) << std::string(script, script + wcslen(script));
    }
}

TEST(RegistrationPaths, TypeLibraryFallbackAndHelpDirectory) {
    EXPECT_EQ(qsm::TypeLibFallbackPath(L"C:\\srv\\QuarnelScheduleMgr.dll"), L"C:\\srv\\QuarnelScheduleMgr.tlb");
    EXPECT_EQ(qsm::TypeLibFallbackPath(L"C:\\srv\\module"), L"C:\\srv\\module.tlb");
    // The last dot is sought in the whole path; here it is in the folder name, so "C:\\a" is what
    // remains before ".tlb" is added.
    EXPECT_EQ(qsm::TypeLibFallbackPath(L"C:\\a.b\\module"), L"C:\\a.tlb") << "from the last dot on";
    EXPECT_EQ(qsm::ModuleDirectory(L"C:\\srv\\QuarnelScheduleMgr.dll"), L"C:\\srv\\");
}

}  // namespace
