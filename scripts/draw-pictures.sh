#!/usr/bin/env bash
# Draws the picture of the permission hint window into resources/ (the program icon is
# resources/icons/ziyuan-zhushou.svg, rendered to its PNG sizes with rsvg-convert).
# The PNG files are committed; run this again only to change them (needs ImageMagick and
# the Noto CJK fonts, both installed by setup.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/resources"
font="Noto-Sans-CJK-SC"
bold="Noto-Sans-CJK-SC-Bold"

# The compatibility page of the program's properties with the two settings to make
# (compatibility mode and running as administrator) ticked and marked, 377 x 480.
name="${1:-ziyuan-zhushou}"
mvg="$(mktemp)"
trap 'rm -f "$mvg"' EXIT
box() { # x y [ticked]
    local x=$1 y=$2
    echo "stroke '#333333' stroke-width 1 fill white rectangle $x,$y $((x + 13)),$((y + 13))"
    if [[ ${3:-} ]]; then
        echo "stroke '#1a1a1a' stroke-width 2 fill none"
        echo "polyline $((x + 3)),$((y + 7)) $((x + 6)),$((y + 10)) $((x + 11)),$((y + 3))"
    fi
}
label() { # x y text
    echo "stroke none fill '#1a1a1a' text $1,$2 '$3'"
}
group() { # x0 y0 x1 y1 title-width title
    echo "stroke '#c8c8c8' stroke-width 1 fill none rectangle $1,$2 $3,$4"
    echo "stroke none fill white rectangle $(($1 + 8)),$(($2 - 8)) $(($1 + $5)),$(($2 + 6))"
    label $(($1 + 12)) $(($2 + 4)) "$6"
}
button() { # x y text-offset text
    echo "stroke '#8a8a8a' stroke-width 1 fill '#e8e8e8' rectangle $1,$2 $(($1 + 66)),$(($2 + 24))"
    label $(($1 + $3)) $(($2 + 17)) "$4"
}
{
    echo "font '$font' font-size 13"
    echo "stroke '#8a8a8a' stroke-width 1 fill none rectangle 0,0 376,479"
    echo "stroke none fill '#dbe6f4' rectangle 1,1 375,30"
    label 12 21 "$name.exe 属性"
    label 354 21 "×"
    echo "font-size 12"
    echo "stroke '#9a9a9a' fill '#e8e8e8'"
    echo "rectangle 10,40 60,62 rectangle 116,40 166,62 rectangle 166,40 242,62"
    echo "rectangle 242,40 330,62"
    echo "fill white rectangle 10,62 366,432 rectangle 60,36 116,63"
    echo "stroke none rectangle 61,60 115,64"
    label 22 56 "常规"
    label 70 54 "兼容性"
    label 128 56 "安全"
    label 180 56 "详细信息"
    label 252 56 "以前的版本"
    label 22 88 "如果此程序在本系统上不能正常工作，请按照"
    label 22 106 "下面的设置运行它。"
    group 20 130 356 214 70 "兼容模式"
    box 32 146 ticked
    label 54 158 "以兼容模式运行这个程序："
    echo "stroke '#8a8a8a' stroke-width 1 fill white rectangle 54,172 300,196"
    label 62 189 "Windows XP (Service Pack 3)"
    echo "stroke none fill '#444444' polygon 282,181 292,181 287,187"
    group 20 240 356 336 44 "设置"
    box 32 256
    label 54 268 "用 256 色运行"
    box 32 282
    label 54 294 "用 640 x 480 屏幕分辨率运行"
    box 32 308
    label 54 320 "禁用视觉主题"
    group 20 360 356 414 70 "特权等级"
    box 32 378 ticked
    label 54 390 "以管理员身份运行此程序"
    echo "stroke '#d11f1f' stroke-width 3 fill none"
    echo "roundrectangle 26,140 308,202 8,8 roundrectangle 26,372 222,398 8,8"
    echo "font '$bold' font-size 13 stroke none fill '#d11f1f'"
    echo "text 312,166 '← 勾选' text 230,390 '← 勾选'"
    echo "font '$font' font-size 12"
    button 128 444 21 "确定"
    button 202 444 21 "取消"
    button 276 444 11 "应用(A)"
} >"$mvg"
convert -size 377x480 xc:"#f0f0f0" -draw "$(cat "$mvg")" -strip "$out/permission-hint.png"
