# Makes a tiny tree whose game code calls std::sin, in a fresh temporary
# folder, and expects the math check to refuse it and only it.
string(RANDOM LENGTH 12 tag)
set(root "$ENV{TMPDIR}")
if(NOT root)
  set(root /tmp)
endif()
set(root "${root}/zem-det-math-${tag}")
file(WRITE ${root}/model/entity/x.cpp "float heading(float a) {\n    return std::sin(a) * 2.0f;\n}\n")
file(WRITE ${root}/model/script/y.cpp "double f(double v) { return v + ::powf(v, 2); }\n")
file(WRITE ${root}/model/entity/ok.cpp
     "// std::sin(a) is only named here\nfloat h(float a) { return dmath::sin(a) + v.log(1) + p->exp(2); }\nconst char* t = \"log(x)\";\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
file(REMOVE_RECURSE ${root})
if(rc EQUAL 0 OR NOT err MATCHES "model/entity/x.cpp" OR NOT err MATCHES "model/script/y.cpp" OR err MATCHES "ok.cpp")
  message(FATAL_ERROR "The math check did not refuse the C library call alone (status ${rc}):\n${err}")
endif()
