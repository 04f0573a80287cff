mkdir -p build
{ murv lib/text.murv main.c /dev/stdout 2>build/main.log || printf '\n#error murv failed: its messages follow\n'; } |
  cc -x c -o build/program - || { cat build/main.log; exit 1; }
