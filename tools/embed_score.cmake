# SPDX-License-Identifier: LGPL-2.1-or-later
# cmake -DIN=score.vsc -DOUT=file.cpp -P embed_score.cmake: the score's text
# as the constant vorsel::kDemoScore.
file(READ ${IN} text)
file(WRITE ${OUT} "namespace vorsel {\nextern const char kDemoScore[];\nconst char kDemoScore[] = R\"vsc(${text})vsc\";\n}\n")
