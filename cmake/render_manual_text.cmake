# Renders the manual page as plain ASCII text with Windows line ends, for
# the Windows package: cmake -DGROFF=... -DPAGE=murv.1 -DTEXT=murv.txt -P this.
# -P-cbou leaves out every escape sequence and overstrike, -rcR=1 renders
# one continuous page without page breaks.
execute_process(
  COMMAND "${GROFF}" -man -Tascii -rcR=1 -P-cbou "${PAGE}"
  OUTPUT_VARIABLE text
  ERROR_VARIABLE warnings
  RESULT_VARIABLE failed)
if(failed OR warnings)
  message(FATAL_ERROR "groff could not render ${PAGE}: ${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TEXT}" "${text}")
