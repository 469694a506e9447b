# The interpreter runs downloaded bytecode: every instruction, operand and host call of a
# mutated program must end in a value or a runtime error.
velmo_add_fuzzer(interpreter_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/InterpreterFuzz.cpp
                 LIBS vesk_vm vesk_format bundle_writer)
