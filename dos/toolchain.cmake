# The host's own GCC and GNU ld making 16-bit real-mode code for DOS: i386 instructions in 16-bit
# segments (-m16), nothing from the host's C library, one flat .COM image linked by com.ld.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_code_flags "-m16 -march=i386 -ffreestanding -nostdlib -fno-pic -fno-pie -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${dos_code_flags}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_CXX_FLAGS_INIT "${dos_code_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
