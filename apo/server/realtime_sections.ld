/* Completes what VELMAR_RT_CODE begins. C++ cannot name the section of a dispatch table, nor of the thunk by which
   a second base class enters a method, but GCC can give each a section of its own. */
SECTIONS {
  RT_CODE BLOCK(__section_alignment__) : {
    *(RT_CODE)
    *(.text$_ZThn*CApoBase*APOProcess* .text$_ZThn*CApoBase*Calc*Frames*)
  }
  RT_CONST BLOCK(__section_alignment__) : {
    *(.rdata$_ZTV*CVelmarAPO .rdata$_ZTV*CApoBase* .rdata$_ZTV*LibWrapper*)
  }
}
INSERT AFTER .text;
