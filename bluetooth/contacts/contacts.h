// Contacts, the address-book program: the contact list "Contacts" over the contacts library.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Contacts_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Contacts.exe");
