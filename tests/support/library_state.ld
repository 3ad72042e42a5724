/* Gathers the writable data of the library's own objects (libvintrel.a, and
   the test program's routines in libvintrel_testprog.a) into one section
   between two symbols, so that tests can put every library-wide variable
   back to its value at program start. Read-only and relocated
   read-only data (.data.rel.ro) stay where the default script puts them. */
SECTIONS
{
  .vintrel_state : ALIGN(64)
  {
    vintrel_state_begin = .;
    *libvintrel.a:*(.data .data.rel .data.rel.local .data._Z* .data.rel._Z* .data.rel.local._Z*)
    *libvintrel.a:*(.bss .bss._Z* COMMON)
    *libvintrel_testprog.a:*(.data .data.rel .data.rel.local .data._Z* .data.rel._Z* .data.rel.local._Z*)
    *libvintrel_testprog.a:*(.bss .bss._Z* COMMON)
    . = ALIGN(64);
    vintrel_state_end = .;
  }
}
INSERT AFTER .data;
